// Takes the headless backend's file dialogs over for the life of the
// object: each dialog is recorded and answered from a queue.
#ifndef TESTS_EDITOR_PROJECT_FILE_DIALOGS_H
#define TESTS_EDITOR_PROJECT_FILE_DIALOGS_H

#include <string>
#include <vector>

#include "platform/headless.h"

// Copies what the headless platform recorded about file dialogs into strings and flags of its own,
// which a test can compare at leisure. Constructing the capture switches the takeover on and
// destroying it switches it off, so the code under test has to run while the object lives. Answers
// are queued first, then the dialogs run, then the records are read back.
struct DialogSeen {
    bool save;
    bool owner;
    std::string title, filterName, filterPattern, defaultExt, initialName;
    unsigned flags;
    size_t size;
    bool answered;
};

class FileDialogCapture {
public:
    FileDialogCapture() { PlatHeadlessTakeOverFileDialogs(1); }
    ~FileDialogCapture() { PlatHeadlessTakeOverFileDialogs(0); }
    FileDialogCapture(const FileDialogCapture &) = delete;
    FileDialogCapture &operator=(const FileDialogCapture &) = delete;

    void Choose(const std::string &path) { PlatHeadlessQueueFileAnswer(path.c_str()); }
    void Cancel() { PlatHeadlessQueueFileAnswer(nullptr); }

    std::vector<DialogSeen> Dialogs() const
    {
        // A null text becomes "(none)": building a std::string from null is undefined, and the
        // marker stays distinct from an empty text.
        auto text = [](const char *t) { return t != nullptr ? std::string(t) : "(none)"; };
        std::vector<DialogSeen> seen;
        for (int i = 0; i < PlatHeadlessFileDialogCount(); ++i) {
            const PlatRecordedFileDialog *d = PlatHeadlessFileDialog(i);
            seen.push_back({d->bSave != 0, d->bOwner != 0, text(d->pszTitle),
                            text(d->pszFilterName), text(d->pszFilterPattern),
                            text(d->pszDefaultExt), text(d->pszInitialName), d->nFlags, d->nSize,
                            d->pszAnswer != nullptr});
        }
        return seen;
    }
};

#endif
