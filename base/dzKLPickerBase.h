#pragma once
// The search picker edit as the lower folders see it: an edit whose OnChange
// fires on every change of its text, also when the program sets it (which
// starts a search in the pickers built on it). The list trees extend it with
// the button, the hint text and the searches.

#include <QLineEdit>

#include <functional>

namespace kl {

using TNotifyEvent = std::function<void(QObject* Sender)>;

class TKLCustomSearchPicker : public QLineEdit {
    Q_OBJECT
public:
    explicit TKLCustomSearchPicker(QWidget* Parent = nullptr);

    TNotifyEvent OnChange;
};

} // namespace kl
