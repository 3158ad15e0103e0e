#pragma once
// The rich edit with text phrases: the to-do editor and its previews. Its
// context menu is always attached and built at each popup and whenever the
// control receives the focus; a click on a link goes to OnURLClick, else
// the link is opened by the desktop.

#include "controls/dzKLTextphraseEdit.h"

#include <QTextEdit>

#include <functional>

namespace kl {

class TdzKLRichEdit : public TTextphraseEdit<QTextEdit> {
public:
    explicit TdzKLRichEdit(QWidget* Parent = nullptr);

    std::function<void(TdzKLRichEdit* Sender, const QString& URL)> OnURLClick;

    QString AddTextphrase(const QString& sTextphrase = QString());
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName);
    // The link under a point of the viewport, "" when none.
    QString LinkAt(const QPoint& Pos) const;

protected:
    bool AlwaysAttachMenu() const override { return true; }
    bool PasteEnabled() const override;
    bool HandlesEditKeys() const override { return true; }
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

} // namespace kl
