#pragma once
// TfrmUnidades: the states of the federation in a grid, over one client data
// set filled from the module's own resource. A new row is appended with
// "Incluir"; a row is posted only with a two-letter code (taken in capitals,
// without outer blanks) and a name that is not blank; the label above the
// grid counts the rows.

#include <string>

#include "platform/ui/Form.h"

namespace hlv {
class TClientDataSet;
class TDBGrid;
class TLabel;
}  // namespace hlv

namespace unidades {

// The files of resource/, compiled into the module by hlv_embed_resource
// (CMakeLists.txt): a table ended by an entry with a null path.
struct TEmbeddedFile {
    const char* path;  // relative to resource/, e.g. "frmUnidades.json"
    const char* data;
    unsigned long size;
};
const TEmbeddedFile* EmbeddedFiles();

// The text of the resource file at path; std::logic_error when the module
// carries none.
std::string ResourceText(const std::string& path);

class TfrmUnidades : public hlv::TForm {
public:
    explicit TfrmUnidades(hlv::TComponent* owner = nullptr);
    const char* ClassName() const override { return "TfrmUnidades"; }

private:
    void sbtIncluirClick(hlv::TObject* Sender);
    void CheckRow(hlv::TClientDataSet& DataSet);
    void ShowTotal(hlv::TClientDataSet& DataSet);

    hlv::TClientDataSet* cdsUnidades_ = nullptr;
    hlv::TDBGrid* grdUnidades_ = nullptr;
    hlv::TLabel* lblTotal_ = nullptr;
};

}  // namespace unidades
