/*
 * Edits server-held tables without a copy of its own: the grids show what the last read returned.
 * An edit command takes the entry fields or the selected row to Call, which puts the company in
 * front of the arguments and turns a refusal or an exception into text in the message label. When
 * the server accepts, the command ends in Load, which fetches both tables again and hands them to
 * Fill. The calls are synchronous, so a command and its reload are over when its method returns.
 * The constructor only fills in the company field; nothing is read until Load runs.
 */
#include "desktop/CfopTableWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "desktop/WaitCursor.h"
#include "platform/hostlib/HostServices.h"
#include "platform/net/NetConnection.h"
#include "platform/net/ServerSettings.h"

namespace hlv::desktop {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QTableWidget* MakeTable(const char* name, const QStringList& titles) {
    auto* t = new QTableWidget;
    t->setObjectName(name);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->setColumnCount(static_cast<int>(titles.size()));
    // Labels are applied only to columns that exist, so the column count has to be set first.
    t->setHorizontalHeaderLabels(titles);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

QLineEdit* MakeEdit(const char* name, int maxLength, int width) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setFixedWidth(width);
    return e;
}

// The packet's columns `names` into the table, one row per row.
void Fill(QTableWidget* table, const TServerAnswer& answer, const std::vector<const char*>& names) {
    // Dropping the old rows first also clears the current row, so after a reload the user has to
    // select again before RemoveCfop finds anything. An answer without data leaves the table
    // empty.
    table->setRowCount(0);
    if (!answer.data) return;
    const DataPacket& p = *answer.data;
    table->setRowCount(static_cast<int>(p.rows.size()));
    for (std::size_t r = 0; r < p.rows.size(); ++r)
        for (std::size_t c = 0; c < names.size(); ++c) {
            // Columns are found by name, so their order in the packet does not matter. A missing
            // column, a short row or a value that is not a string gives a blank cell instead of an
            // error.
            const int at = p.ColumnIndex(names[c]);
            QString text;
            if (at >= 0 && static_cast<std::size_t>(at) < p.rows[r].size() && p.rows[r][static_cast<std::size_t>(at)].IsString())
                text = Q(p.rows[r][static_cast<std::size_t>(at)].AsString());
            table->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(text));
        }
    table->resizeColumnsToContents();
}

}  // namespace

// The raw widget pointers are not deleted here: once placed in the layouts under body, the widgets
// belong to the window's Qt tree. Closing the window deletes it, and the connection with it.
TCfopTableWindow::TCfopTableWindow(const QString& company, QWidget* parent)
    : QMdiSubWindow(parent), connection_(std::make_unique<TNetConnection>(nullptr, "netTabelaCfop")) {
    setObjectName("cfopTableWindow");
    setWindowTitle(tr("Tabela de CFOP e filiais"));
    setAttribute(Qt::WA_DeleteOnClose);
    connection_->SetServerName("HLV30512.rdmImportaNFe");

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);

    auto* choose = new QHBoxLayout;
    company_ = MakeEdit("cfopCompany", 2, 48);
    company_->setText(company);
    auto* load = new QPushButton(tr("&Carregar"));
    load->setObjectName("cfopLoad");
    load->setDefault(true);
    choose->addWidget(new QLabel(tr("Empresa:")));
    choose->addWidget(company_);
    choose->addWidget(load);
    choose->addStretch();
    layout->addLayout(choose);

    auto* cfopBox = new QGroupBox(tr("CFOP → tipo de operação"));
    auto* cfopLayout = new QVBoxLayout(cfopBox);
    // The titles must stay in the order of the names Load passes to Fill, and the CFOP must stay
    // in column 0, where RemoveCfop reads it.
    cfops_ = MakeTable("cfopRows", {tr("CFOP"), tr("Tipo"), tr("Tipo de operação")});
    cfopLayout->addWidget(cfops_, 1);
    auto* cfopEdit = new QHBoxLayout;
    cfop_ = MakeEdit("cfopCode", 4, 64);
    type_ = MakeEdit("cfopType", 2, 48);
    auto* map = new QPushButton(tr("A&ssociar"));
    map->setObjectName("cfopMap");
    auto* remove = new QPushButton(tr("Re&tirar o selecionado"));
    remove->setObjectName("cfopRemove");
    auto* defaults = new QPushButton(tr("Incluir o conjunto &padrão"));
    defaults->setObjectName("cfopDefaults");
    cfopEdit->addWidget(new QLabel(tr("CFOP:")));
    cfopEdit->addWidget(cfop_);
    cfopEdit->addWidget(new QLabel(tr("Tipo:")));
    cfopEdit->addWidget(type_);
    cfopEdit->addWidget(map);
    cfopEdit->addStretch();
    cfopEdit->addWidget(remove);
    cfopEdit->addWidget(defaults);
    cfopLayout->addLayout(cfopEdit);
    layout->addWidget(cfopBox, 2);

    auto* branchBox = new QGroupBox(tr("Filiais"));
    auto* branchLayout = new QVBoxLayout(branchBox);
    branches_ = MakeTable("branchRows", {tr("Filial"), tr("CNPJ")});
    branchLayout->addWidget(branches_, 1);
    auto* branchEdit = new QHBoxLayout;
    branch_ = MakeEdit("branchCode", 4, 64);
    cnpj_ = MakeEdit("branchCnpj", 14, 140);
    auto* add = new QPushButton(tr("Ca&dastrar filial"));
    add->setObjectName("branchAdd");
    branchEdit->addWidget(new QLabel(tr("Filial:")));
    branchEdit->addWidget(branch_);
    branchEdit->addWidget(new QLabel(tr("CNPJ (14 dígitos):")));
    branchEdit->addWidget(cnpj_);
    branchEdit->addWidget(add);
    branchEdit->addStretch();
    branchLayout->addLayout(branchEdit);
    layout->addWidget(branchBox, 1);

    message_ = new QLabel;
    message_->setObjectName("cfopMessage");
    message_->setWordWrap(true);
    layout->addWidget(message_);
    setWidget(body);
    resize(720, 560);

    // The handlers drop the bool result because each method has already put its outcome in the
    // message label.
    connect(load, &QPushButton::clicked, this, [this] { Load(); });
    connect(company_, &QLineEdit::returnPressed, this, [this] { Load(); });
    connect(map, &QPushButton::clicked, this, [this] { MapCfop(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveCfop(); });
    connect(defaults, &QPushButton::clicked, this, [this] { AddDefaultCfops(); });
    connect(add, &QPushButton::clicked, this, [this] { AddBranch(); });
}

// Defined here, where TNetConnection is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TCfopTableWindow::~TCfopTableWindow() = default;

QString TCfopTableWindow::Message() const { return message_->text(); }

// An empty style sheet takes the red of an earlier error off again.
void TCfopTableWindow::ShowMessage(const QString& text, bool error) {
    message_->setStyleSheet(error ? "color: #b00000;" : QString());
    message_->setText(text);
}

// An empty or blank field stays empty, which Call refuses before contacting the server; two
// characters such as "12" pass unchanged.
std::string TCfopTableWindow::Company() const {
    std::string c = company_->text().trimmed().toStdString();
    // Typed as the screen takes it: "1" is company "01".
    if (c.size() == 1) c = "0" + c;
    return c;
}

// Writes to answer only on success, so after false the caller's object is as it was. Exceptions
// derived from std::exception end here as a message and do not reach the button handlers.
bool TCfopTableWindow::Call(const std::string& method, std::vector<TParam> args, TServerAnswer* answer) {
    const std::string company = Company();
    if (company.empty()) {
        ShowMessage(tr("Informe a empresa."), true);
        return false;
    }
    // With "1" in the company field, the arguments {"5102", "01"} go out as {"01", "5102", "01"}.
    args.insert(args.begin(), TParam(company));
    try {
        TWaitCursor wait;
        // The screen's server, over its TLS; the login is the host's (the
        // dialog asks only when this server has not accepted one yet).
        const THostConfig config = HostServices().Configuration();
        // Read again at every call, because the host's address can change while the window is
        // open: a restarted embedded server gets its new port through SetConfiguration.
        UseServer(*connection_, TServerSettings{config.serverHost, config.serverPort, config.tls, {}});
        TServerAnswer a = connection_->CallMethod(method, args);
        if (!a.ok) {
            ShowMessage(Q(a.message), true);
            return false;
        }
        if (answer) *answer = std::move(a);
        return true;
    } catch (const std::exception& e) {
        ShowMessage(Q(e.what()), true);
        return false;
    }
}

bool TCfopTableWindow::Load() {
    TServerAnswer cfops, branches;
    // Both answers are fetched before either table is touched. If one call fails, both tables are
    // emptied, so rows of one company never stay under the code of another. A failed first call
    // skips the second, which keeps its reason on show.
    if (!Call("GetCfopTipoOper", {}, &cfops) || !Call("GetFilial", {}, &branches)) {
        cfops_->setRowCount(0);
        branches_->setRowCount(0);
        return false;
    }
    // Puts the padded code back in the field, so "1" becomes "01" there and in the message below.
    company_->setText(Q(Company()));
    Fill(cfops_, cfops, {"CDCFOP", "CDTIPOOPER", "NMTIPOOPER"});
    Fill(branches_, branches, {"CDFILIAL", "NRCNPJ"});
    ShowMessage(tr("%1 CFOP(s) e %2 filial(is) da empresa %3.")
                    .arg(cfops_->rowCount())
                    .arg(branches_->rowCount())
                    .arg(company_->text()),
                false);
    return true;
}

// The fields are cleared only once the server has accepted, so refused values stay for correction.
// False can also mean that the mapping was stored and only the reload failed.
bool TCfopTableWindow::MapCfop() {
    if (!Call("SetCfopTipoOper", {cfop_->text().trimmed().toStdString(), type_->text().trimmed().toStdString()}))
        return false;
    cfop_->clear();
    type_->clear();
    return Load();
}

bool TCfopTableWindow::RemoveCfop() {
    // The current row is -1 when there is none.
    const int row = cfops_->currentRow();
    if (row < 0 || !cfops_->item(row, 0)) {
        ShowMessage(tr("Selecione na tabela o CFOP a retirar."), true);
        return false;
    }
    // Load runs only after an accepted removal; a refusal leaves the rows and its reason in place.
    return Call("DelCfopTipoOper", {cfops_->item(row, 0)->text().toStdString()}) && Load();
}

bool TCfopTableWindow::AddDefaultCfops() { return Call("SetCfopPadrao", {}) && Load(); }

// Follows MapCfop: a refusal keeps the typed values, and the result after acceptance is that of
// the reload.
bool TCfopTableWindow::AddBranch() {
    if (!Call("SetFilial", {branch_->text().trimmed().toStdString(), cnpj_->text().trimmed().toStdString()}))
        return false;
    branch_->clear();
    cnpj_->clear();
    return Load();
}

}  // namespace hlv::desktop
