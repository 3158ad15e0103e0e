#pragma once
// A field for a duration: a list of common durations, and many written
// forms accepted ("1,5", "8h 20m", "30min", "2:25"), shown in the canonical
// text of FormatDurationWithUnit once the field is left.

#include <QComboBox>

namespace kl {

class TdzKLEditDuration : public QComboBox {
    Q_OBJECT
public:
    explicit TdzKLEditDuration(QWidget* Parent = nullptr);

    // Read from the text each time.
    int Hours() const;
    int Minutes() const;
    int TotalMinutes() const;
    void SetHours(int Value);
    void SetMinutes(int Value);

    // The text in the canonical long form, or empty for no duration.
    void NormalizeText();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    void Parse(int& H, int& M) const;
};

} // namespace kl
