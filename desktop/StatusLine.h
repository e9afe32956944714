#pragma once
// The main window's status bar: the hint of the control or menu item under
// the mouse on the left (Qt's status tips), and on the right what the
// current screen says of itself (its status text: the year's total), the
// state of its open row ("Inserindo", "Alterando"), the user and the
// application server.

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QStatusBar;

namespace hlv {
class TForm;
}

namespace hlv::desktop {

class TStatusLine : public QObject {
public:
    explicit TStatusLine(QStatusBar& bar);
    ~TStatusLine() override;

    void SetServer(const QString& text);
    // The user logged in (hidden while empty).
    void SetUser(const QString& text);
    // The screen in front (null: none); followed until it goes.
    void Watch(TForm* form);

    QString ServerText() const;
    QString UserText() const;
    QString StateText() const;
    QString ScreenText() const;

    // "Inserindo" while a list of the form has a new row open, "Alterando"
    // while one has a row being changed, else empty.
    static QString StateOf(const TForm& form);

private:
    void Update();
    void Forget();

    QLabel* screenText_;
    QLabel* state_;
    QLabel* user_;
    QLabel* server_;
    TForm* form_ = nullptr;
    int listener_ = 0;
    // Shared with the form's destroy listener, which may outlive this line.
    std::shared_ptr<TForm*> alive_;
};

}  // namespace hlv::desktop
