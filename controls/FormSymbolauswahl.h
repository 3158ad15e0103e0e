#pragma once
// "Symbolauswahl": picks the icon of a project type from the project-type
// icons. A project type stores its icon as the index in that list plus 10.

#include <QDialog>

class QListWidget;
class QPushButton;

namespace kl {

class TfrmSymbolauswahl : public QDialog {
public:
    explicit TfrmSymbolauswahl(QWidget* Owner = nullptr);
    ~TfrmSymbolauswahl() override;

    QListWidget* ilv = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    // The selected item, -1 when none.
    int ItemIndex() const;
    void SetItemIndex(int Value);

    void btnHelpClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// True on Ok; IconIndex := selected item + 10.
bool ShowSymbolSelection(QWidget* Owner, int& IconIndex);

} // namespace kl
