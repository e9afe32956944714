#include "Unidades.h"

#include <stdexcept>

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/Packet.h"
#include "platform/hostlib/Errors.h"
#include "platform/hostlib/StrUtils.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Resource.h"
#include "platform/ui/StdCtrls.h"

using namespace hlv;

namespace unidades {

namespace {

// The component of that name and type in the form; a missing one is a fault
// of the resource, named here.
template <class T>
T* Bind(TForm& form, const char* name) {
    T* t = dynamic_cast<T*>(form.FindComponent(name));
    if (!t) throw std::logic_error(std::string("frmUnidades: the resource has no ") + name + " of its class");
    return t;
}

bool IsCode(const std::string& code) {
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

std::string ResourceText(const std::string& path) {
    for (const TEmbeddedFile* f = EmbeddedFiles(); f->path; ++f)
        if (path == f->path) return std::string(f->data, f->size);
    throw std::logic_error("the module carries no resource file " + path);
}

TfrmUnidades::TfrmUnidades(TComponent* owner) : TForm(owner, "frmUnidades") {
    // The data set exists before the resource, whose data source names it;
    // the handlers are registered before the resource wires them.
    cdsUnidades_ = &Own<TClientDataSet>(this, "cdsUnidades");
    cdsUnidades_->AddField("SGUF", TFieldType::ftString, 2);
    cdsUnidades_->AddField("NMUF", TFieldType::ftString, 30);
    cdsUnidades_->AddIndex("porSigla", "SGUF");
    RegisterHandler("sbtIncluirClick", &TfrmUnidades::sbtIncluirClick);

    LoadFormResource(*this, ResourceText("frmUnidades.json"));
    grdUnidades_ = Bind<TDBGrid>(*this, "grdUnidades");
    lblTotal_ = Bind<TLabel>(*this, "lblTotal");

    cdsUnidades_->BeforePost = [this](TClientDataSet& ds) { CheckRow(ds); };
    cdsUnidades_->AfterPost = [this](TClientDataSet& ds) { ShowTotal(ds); };
    cdsUnidades_->AfterDelete = [this](TClientDataSet& ds) { ShowTotal(ds); };
    cdsUnidades_->AfterOpen = [this](TClientDataSet& ds) { ShowTotal(ds); };
    cdsUnidades_->SetIndexName("porSigla");
    cdsUnidades_->SetData(DecodeDataPacket(ResourceText("unidades.json")));
}

void TfrmUnidades::sbtIncluirClick(TObject*) {
    grdUnidades_->SetFocus();
    cdsUnidades_->Append();
}

void TfrmUnidades::CheckRow(TClientDataSet& ds) {
    TField& code = ds.FieldByName("SGUF");
    code.SetAsString(Upper(AllTrim(code.AsString())));
    if (!IsCode(code.AsString())) MensErro("A sigla da unidade da federação tem duas letras.", true);
    if (EmptyString(ds.FieldByName("NMUF").AsString())) MensErro("Informe o nome da unidade da federação.", true);
}

void TfrmUnidades::ShowTotal(TClientDataSet& ds) {
    const int count = ds.RecordCount();
    lblTotal_->SetCaption(std::to_string(count) + (count == 1 ? " unidade" : " unidades"));
}

}  // namespace unidades
