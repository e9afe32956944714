#include "platform/ui/DBCtrls.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/SetIfChanged.h"

namespace hlv {

// Both controls only redraw on a data change; the link tells them so.
namespace {
struct RedrawLink : IDataLink {
    explicit RedrawLink(TControl& c) : control(c) {}
    TControl& control;
    TDataSource* source = nullptr;

    void ActiveChanged() override { control.Changed("Data"); }
    void DataSetChanged() override { control.Changed("Data"); }
    void DataSetScrolled() override { control.Changed("Data"); }
    void RecordChanged(TField*) override { control.Changed("Data"); }
    void EditingChanged() override { control.Changed("Data"); }
    void DataSourceDestroying(TDataSource& s) override {
        if (&s == source) {
            source = nullptr;
            control.Changed("Data");
        }
    }
    void Bind(TDataSource* ds) {
        if (ds == source) return;
        if (source) source->RemoveLink(*this);
        source = ds;
        if (ds) ds->AddLink(*this);
        control.Changed("Data");
    }
};
}  // namespace

struct TDBText::Link : RedrawLink {
    using RedrawLink::RedrawLink;
};
struct TDBNavigator::Link : RedrawLink {
    using RedrawLink::RedrawLink;
};

// ---------------------------------------------------------------- TDBText

TDBText::TDBText(TComponent* owner, std::string name)
    : TControl(owner, std::move(name)), link_(std::make_unique<Link>(*this)) {
    SetBounds(0, 0, 65, 17);
}

TDBText::~TDBText() { link_->Bind(nullptr); }

TDataSource* TDBText::DataSource() const { return link_->source; }
void TDBText::SetDataSource(TDataSource* ds) { link_->Bind(ds); }

void TDBText::SetDataField(std::string name) {
    if (SetIfChanged(dataField_, std::move(name))) Changed("Data");
}

TField* TDBText::Field() const {
    TDataSet* ds = link_->source ? link_->source->DataSet() : nullptr;
    return ds && !dataField_.empty() ? ds->FindField(dataField_) : nullptr;
}

std::string TDBText::Caption() const {
    TField* f = Field();
    if (!f || !f->DataSet().Active()) return {};
    return f->DisplayText();
}

// ---------------------------------------------------------------- TDBNavigator

TDBNavigator::TDBNavigator(TComponent* owner, std::string name)
    : TWinControl(owner, std::move(name)), link_(std::make_unique<Link>(*this)) {
    SetBounds(0, 0, 240, 25);
}

TDBNavigator::~TDBNavigator() { link_->Bind(nullptr); }

TDataSource* TDBNavigator::DataSource() const { return link_->source; }
void TDBNavigator::SetDataSource(TDataSource* ds) { link_->Bind(ds); }

bool TDBNavigator::ButtonEnabled(TNavigateBtn b) const {
    if (!EnabledInParents()) return false;
    TDataSet* ds = link_->source ? link_->source->DataSet() : nullptr;
    if (!ds || !ds->Active()) return false;
    const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
    // An empty set has nowhere to move to, whatever its cursor says.
    const bool rows = !ds->IsEmpty();
    switch (b) {
        case nbFirst:
        case nbPrior: return rows && (!ds->Bof() || editing);
        case nbNext:
        case nbLast: return rows && (!ds->Eof() || editing);
        case nbInsert: return ds->CanModify() && !editing;
        case nbDelete:
        case nbEdit: return ds->CanModify() && !editing && !ds->IsEmpty();
        case nbPost:
        case nbCancel: return editing;
        case nbRefresh: return !editing;
    }
    return false;
}

void TDBNavigator::BtnClick(TNavigateBtn b) {
    if (!Showing() || !ButtonVisible(b) || !ButtonEnabled(b)) return;
    TDataSet& ds = *link_->source->DataSet();
    switch (b) {
        case nbFirst: ds.First(); break;
        case nbPrior: ds.Prior(); break;
        case nbNext: ds.Next(); break;
        case nbLast: ds.Last(); break;
        case nbInsert: ds.Insert(); break;
        case nbDelete: ds.Delete(); break;
        case nbEdit: ds.Edit(); break;
        case nbPost: ds.Post(); break;
        case nbCancel: ds.Cancel(); break;
        case nbRefresh: ds.Refresh(); break;
    }
}

}  // namespace hlv
