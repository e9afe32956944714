#pragma once
// The MDI child window of a screen: the frame around the form's view. It
// keeps the model's form and the window in step both ways: the caption,
// shown or hidden, the window state and the bounds from the model; the
// user's moves, resizes, minimize/maximize/restore into the model; the
// close button asks the model to close the form (its close rules decide).
//
// The form's Width and Height are taken as the outer size of the window
// when it first appears (as the form was laid out), and from then on the
// model holds the client size, so its aligned bands fill the window.

#include <QMdiSubWindow>
#include <QPointer>

namespace hlv {
class TForm;
}

namespace hlv::desktop {

class TFormView;

class TScreenWindow : public QMdiSubWindow {
public:
    TScreenWindow(TForm& form, QWidget* parent = nullptr);
    ~TScreenWindow() override;

    TFormView& View() const { return *view_; }
    TForm* Form() const;

    // Places and shows the window as the model has it the first time.
    void ShowFirstTime(const QSize& area);
    // Brings the window to the front in the model's window state.
    void BringToFront();

    // Runs when the model destroyed the form.
    std::function<void()> OnClosed;
    // Runs when the model hides the form (it is being closed), while the
    // form and this window still show what the user left there.
    std::function<void(TForm& form)> OnHiding;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormChanged(std::string_view property);
    void ApplyWindowState();
    void ApplyBounds();
    void StoreBounds();
    QMargins FrameMargins() const;

    TFormView* view_;
    bool placed_ = false;
    int syncing_ = 0;
};

}  // namespace hlv::desktop
