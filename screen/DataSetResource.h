#pragma once
// Builds a form's data sets, data sources and queries from the data-set
// description (JSON, docs/screen-resource.md): fields in order with type,
// size, display label, display format, visibility and events; indexes and
// the active one; data-set events; data sources with their set and state
// change event. Events are wired by handler name to what the form
// registered (TForm::BindHandler), so a handler registered later under the
// same name replaces an earlier one.
//
// Every key is checked: an unknown key, class of value, field type,
// component or handler is an hlv::EResourceError naming where it appeared.
// Load it before the form's component resource, which refers to the data
// sources by name.

#include <string>

namespace hlv {
class TForm;
}

namespace hlv30512 {

void LoadDataSetResource(hlv::TForm& form, const std::string& jsonText);

}  // namespace hlv30512
