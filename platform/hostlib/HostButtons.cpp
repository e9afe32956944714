#include "platform/hostlib/HostButtons.h"

#include <stdexcept>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/hostlib/Errors.h"
#include "platform/hostlib/Pesquisar.h"
#include "platform/ui/StdCtrls.h"

namespace hlv {

TButtonFlat::TButtonFlat(TComponent* owner, std::string name) : TFlatButton(owner, std::move(name)) {
    SetNumGlyphs(2);
    SetShowHint(true);
}

TBtnPesquisa::TBtnPesquisa(TComponent* owner, std::string name) : TButtonFlat(owner, std::move(name)) {}

void TBtnPesquisa::SetAssociate(TWinControl* edit) {
    if (auto* old = dynamic_cast<TCustomEdit*>(associate_); old && old->LookupControl() == this)
        old->SetLookupControl(nullptr);
    associate_ = edit;
    if (auto* e = dynamic_cast<TCustomEdit*>(edit)) e->SetLookupControl(this);
}

void TBtnPesquisa::Click() {
    if (!dataSource_) throw std::logic_error("Lookup button " + Name() + " has no DataSource");
    if (associate_ && !associate_->Focused() && associate_->CanFocus()) associate_->SetFocus();

    bool proceed = true;
    if (OnBeforePesq) OnBeforePesq(this, proceed);
    if (!proceed) return;

    TDataSet* set = dataSource_->DataSet();
    if (!set || set->IsEmpty())
        MensErro(emptyError_.empty() ? std::string("Não há registros para pesquisar.") : emptyError_, true);

    if (Pesquisar(*dataSource_, title_, false, true) && OnAfterPesq) OnAfterPesq(this);
    TButtonFlat::Click();
}

}  // namespace hlv
