#pragma once
// The `show` forms of the transcript: a control, the command state of the
// screen, the focus and the active page. Every form is documented in
// docs/script-host.md; the lines returned here are written as they are.

#include <optional>
#include <string>
#include <vector>

namespace hlv {
class TComponent;
class TForm;
}  // namespace hlv

namespace hlv::script {

// The lines of `show NAME` for a component of the form (or the form itself),
// or nothing when it is not something a user sees.
std::optional<std::vector<std::string>> ComponentView(TForm& form, TComponent& component);

// `show commands`: one line per command pair, then the pages, the header,
// the year and the navigator.
std::vector<std::string> CommandsView(TForm& form);

// `show focus`: "focus NAME", or "focus none".
std::string FocusView(TForm& form);

// `show page`: "page NAME "CAPTION"" of the form's page control, or "page
// none" when the form has none.
std::string PageView(TForm& form);

// "on" or "off": whether a control, page or menu item can be used now (it
// and everything it sits in enabled).
bool UsableNow(const TComponent& component);

}  // namespace hlv::script
