#pragma once
// What the module entry does with the screen, kept apart from the exported
// symbols (package/) so that tests create the screen exactly as a host does.
//
// The screen is a form of the host application: its Owner is the host's main
// window as the host set it with hlv::Application().SetMainForm (null for a
// host without one). The screen is not kept in the owner's component list:
// it is freed by its own release (closing it, caFree), by the destruction of
// the main window, or by the module's unit finalization, whichever comes
// first. Its destruction resets the module's two variables, so the next
// entry creates a new screen.

class TfrmReceitaBruta;

namespace hlv30512 {

// The module's entry point on the module's variables (the exported
// frmReceitaBruta and boIdCriado): hourglass cursor; the screen is created
// once (form holds it before FormCreate runs and is null again when the
// creation fails; created becomes true only after the creation returned);
// window state normal; shown; default cursor, in every case, also when the
// creation fails and the failure passes on to the caller.
void IniProc(TfrmReceitaBruta*& form, bool& created);

// Frees the screen in form, if any (the variables are reset by its
// destruction).
void DestroyScreen(TfrmReceitaBruta*& form);

}  // namespace hlv30512
