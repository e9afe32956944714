#pragma once
// The host's event loop as the control model sees it: every user action a
// host forwards runs through Dispatch, which routes an escaping exception to
// HandleException. The silent abort (EAbort) is never shown; every other
// failure is shown once, through the hook the host installs.

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/Abort.h"
#include "platform/ui/Export.h"

namespace hlv {

class TForm;

// The text of an exception as a host shows it: what() of an EUserError (a
// Portuguese sentence); for any other failure (a fault of the program or of
// a broken answer, whose text is technical) a Portuguese sentence saying
// that the operation was not completed.
HLV_UI_API std::string ExceptionMessage(std::exception_ptr e);
// What the log gets of an exception: Detail() of an EUserError (may be
// empty), the text of any other failure.
HLV_UI_API std::string ExceptionDetail(std::exception_ptr e);
// The sentence shown for a failure that is not an EUserError.
HLV_UI_API extern const char* const kUnexpectedError;

class HLV_UI_API TApplication {
public:
    // Shows an error to the user; installed by the host (a dialog, a
    // transcript line, a test's record).
    using TShowExceptionHook = std::function<void(const std::string& message, std::exception_ptr error)>;

    // The host's error display. Without a hook the message goes to stderr.
    void SetShowExceptionHook(TShowExceptionHook hook) { showHook_ = std::move(hook); }

    // EAbort: nothing. Anything else: the hook, once, with ExceptionMessage;
    // a non-empty ExceptionDetail goes to standard error (the host's log).
    void HandleException(std::exception_ptr e) noexcept;

    // Runs one user action (a click, a key, a page change), catches what it
    // throws and hands it to HandleException, then processes the forms
    // released during the action. Returns true when the action ended without
    // an exception. A nested call (a user action inside a modal dialog opened
    // by another action) catches and shows its own exceptions too; releases
    // wait for the outermost call, so no form is deleted under a running
    // handler of its own.
    bool Dispatch(const std::function<void()>& action);
    // True while a user action runs (a host's nested event loop, such as a
    // busy animation's or a dialog's, is inside one).
    bool Dispatching() const { return dispatchDepth_ > 0; }

    // The host's main window (MDI parent), passed to the busy animation as its
    // window; may stay null in headless hosts.
    TForm* MainForm() const { return mainForm_; }
    void SetMainForm(TForm* f) { mainForm_ = f; }

    // The form that last became active (TForm::Show), or null.
    TForm* ActiveForm() const { return activeForm_; }
    // Every live form, in creation order.
    const std::vector<TForm*>& Forms() const { return forms_; }

    // Deletes (through their release hooks) the forms released by Release().
    // Runs at the end of the outermost Dispatch; a host that drives the model
    // without Dispatch calls it between user actions.
    void ProcessReleases();
    // Used when a released form has no ReleaseHook of its own. Without either
    // the form stays allocated (hidden, Released() true).
    std::function<void(TForm&)> FormReleaseHook;

    // Bookkeeping for TForm; not for hosts.
    void AddForm(TForm* f);
    void RemoveForm(TForm* f);
    void SetActiveForm(TForm* f) { activeForm_ = f; }
    void QueueRelease(TForm* f);

private:
    TShowExceptionHook showHook_;
    TForm* mainForm_ = nullptr;
    TForm* activeForm_ = nullptr;
    std::vector<TForm*> forms_;
    std::vector<TForm*> released_;
    int dispatchDepth_ = 0;
};

// The process-wide application object.
HLV_UI_API TApplication& Application();

}  // namespace hlv
