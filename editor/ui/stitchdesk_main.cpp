// The stitchdesk executable: the Qt backend when the toolkit is there,
// then the program.

#include "editor/ui/desk.h"

#ifdef STITCHDESK_QT
#include "platform/qt/qt_backend.h"
#endif

int main(int argc, char **argv)
{
#ifdef STITCHDESK_QT
    static int qtArgc = 1;
    if (PlatQtStart(&qtArgc, argv) != PLAT_OK)
        return 0;
#endif
    return StitchdeskMain(argc, argv);
}
