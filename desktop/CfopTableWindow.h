#pragma once
// "Fiscal › Tabela de CFOP e filiais...": the two tables the NF-e import
// reads a note through, kept per company in a window of the main window's
// MDI area — the CFOP → operation type table (map a CFOP, take one out, add
// the default set) and the branches with their CNPJs (register one). The
// server keeps and checks both (HLV30512.rdmImportaNFe, docs/import.md); the
// window shows them and the server's refusals, as `hlv-import --list-cfop`
// and its other table commands do on the command line.

#include <QMdiSubWindow>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace hlv {
class TNetConnection;
class TParam;
struct TServerAnswer;
}  // namespace hlv

namespace hlv::desktop {

class TCfopTableWindow : public QMdiSubWindow {
public:
    // `company`: the company to show at once (the screen's), or empty.
    explicit TCfopTableWindow(const QString& company, QWidget* parent = nullptr);
    ~TCfopTableWindow() override;

    // Reads both tables of the company in the window's field. False when it
    // could not (the reason shown in the window, in Portuguese).
    bool Load();
    // What the buttons do, with the values of the window's fields; each
    // reloads the tables when the server accepted.
    bool MapCfop();          // "Associar": the CFOP and type fields
    bool RemoveCfop();       // "Retirar": the CFOP of the selected row
    bool AddDefaultCfops();  // "Incluir conjunto padrão"
    bool AddBranch();        // "Cadastrar filial": the branch and CNPJ fields

    QString Message() const;

private:
    // Calls METHOD with the company first; false (the reason shown) when it
    // was refused or failed.
    bool Call(const std::string& method, std::vector<TParam> args, TServerAnswer* answer = nullptr);
    void ShowMessage(const QString& text, bool error);
    std::string Company() const;

    QLineEdit* company_;
    QTableWidget* cfops_;
    QLineEdit* cfop_;
    QLineEdit* type_;
    QTableWidget* branches_;
    QLineEdit* branch_;
    QLineEdit* cnpj_;
    QLabel* message_;
    std::unique_ptr<TNetConnection> connection_;
};

inline constexpr const char* kCfopTableMenu = "Tabela de CFOP e filiais...";

}  // namespace hlv::desktop
