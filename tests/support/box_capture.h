// Takes the headless backend's message boxes over for the life of the object.
#ifndef TESTS_SUPPORT_BOX_CAPTURE_H
#define TESTS_SUPPORT_BOX_CAPTURE_H

#include <string>
#include <vector>

#include "platform/headless.h"

struct BoxSeen {
    std::string caption;
    std::string text;
    unsigned style;
    int answer;
};

class BoxCapture {
public:
    BoxCapture() { PlatHeadlessTakeOverBoxes(1); }
    ~BoxCapture() { PlatHeadlessTakeOverBoxes(0); }
    BoxCapture(const BoxCapture &) = delete;
    BoxCapture &operator=(const BoxCapture &) = delete;

    void Answer(int answer) { PlatHeadlessQueueAnswer(answer); }

    // Forgets the boxes recorded so far.
    void Clear() { PlatHeadlessTakeOverBoxes(1); }

    std::vector<BoxSeen> Boxes() const
    {
        std::vector<BoxSeen> boxes;
        for (int i = 0; i < PlatHeadlessBoxCount(); ++i) {
            const PlatRecordedBox *box = PlatHeadlessBox(i);
            boxes.push_back({box->pszCaption, box->pszText, box->nStyle, box->nAnswer});
        }
        return boxes;
    }
};

#endif
