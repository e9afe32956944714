#pragma once
// A session of the screen module played from a script: the module loaded as
// a host loads it, the screen opened through IniProc, and every script
// command run as one user action through the application's event loop, with
// what the user would have seen written to the transcript.

#include <functional>
#include <optional>
#include <string>

#include "automation/ScriptHostServices.h"
#include "automation/ScriptLanguage.h"
#include "automation/Transcript.h"
#include "platform/hosting/ModuleLoader.h"

namespace hlv {
class TComponent;
class TControl;
class TDBGrid;
class TForm;
class TWinControl;
}  // namespace hlv

namespace hlv::script {

class TSession {
public:
    TSession(TTranscript& transcript, TScriptHostServices& host, bool traceFocus);
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // Loads the module (dlopen), checks its interface version and runs its
    // initialization. Throws EModuleError.
    void LoadModule(const std::string& path);
    // Runs the module's finalization (which frees a screen still open) and
    // unloads it. Safe to call twice.
    void UnloadModule();

    // Plays one command of script line `line`. A script error (unknown
    // control or field, a control that cannot take the focus, a row that is
    // not there, no screen open) throws EScriptError; what the screen does is
    // written to the transcript.
    void Play(const TCommand& command, int line);

    // The module where the program's place says it is (FindScreenModule), or
    // empty.
    static std::string FindModule();

private:
    // Runs one user action through the event loop; a script error raised
    // inside it (a pick naming no row) is thrown again afterwards.
    void Act(int line, const std::function<void()>& action);
    void Open(int line);
    void Attach(TForm* form);
    TForm& Screen(int line);
    TComponent& Find(int line, const std::string& name);
    TControl& FindControl(int line, const std::string& name);
    TDBGrid& FocusedGrid(int line, const std::string& command);
    // The focus move of `focus` (and of `year`): false, after the
    // "disabled NAME" line, when the control is disabled.
    bool CheckFocusable(int line, TWinControl& control);
    void FocusLikeClick(TWinControl& control);
    void Disabled(const TComponent& c);
    void Show(int line, const std::string& what);

    TTranscript& transcript_;
    TScriptHostServices& host_;
    bool traceFocus_;
    TModule module_;
    void (*iniProc_)() = nullptr;
    TForm* (*screenForm_)() = nullptr;
    TForm* screen_ = nullptr;  // the screen the transcript is attached to
    const TComponent* focusJustShown_ = nullptr;  // the last "focus" line, until anything else changes
    std::optional<EScriptError> pending_;
    bool finalized_ = false;
};

}  // namespace hlv::script
