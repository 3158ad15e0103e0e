#pragma once
// A one-line field for a date, a time of day or both, typed with as few keys
// as possible: separators are added as the user types, partly typed input is
// completed when the field is left, and the arrow keys and the mouse wheel
// step the part under the caret. Separators and the AM/PM markers are those
// of the program's FormatSettings.

#include "rtl/DateUtils.h"

#include <QLineEdit>

#include <functional>

namespace kl {

// dtDate 0, dtTime 1, dtDatetime 2.
enum class TDataType { dtDate, dtTime, dtDatetime };

class TdzDateTimeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TdzDateTimeEdit(QWidget* Parent = nullptr);

    TDataType DataType() const { return FDataType; }
    void SetDataType(TDataType Value);

    // 0 means empty.
    TDateTime Datetime() const { return FDatetime; }
    void SetDatetime(TDateTime Value);
    TDateTime Date() const;
    void SetDate(TDateTime Value);
    TDateTime Time() const;
    void SetTime(TDateTime Value);

    // Bounds of a date field; 0 means none.
    TDateTime MinValue = 0;
    TDateTime MaxValue = 0;

    Qt::Alignment Alignment() const { return alignment(); }
    void SetAlignment(Qt::Alignment Value) { setAlignment(Value | Qt::AlignVCenter); }

    std::function<void(TdzDateTimeEdit* Sender)> OnDatetimeChange;

    // Key filtering, stepping and reading every change (24-hour mode only).
    bool ValidateInput = false;

    // Completes the text and takes its value (leaving the field, Enter).
    void FinishInput();

    bool Is24hFormat() const { return FIs24hFormat; }

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void TextChanged();
    void TakeTextValue(QString Text);
    void StoreValue(TDateTime Value);
    bool ArrowKey(int Key);
    bool TypedChar(QChar Ch);
    int CaretPos() const;
    void SetTextCaretEnd(const QString& Text);
    QString TimeText(TDateTime Value) const;

    TDataType FDataType = TDataType::dtTime;
    TDateTime FDatetime = 0;
    bool FIs24hFormat = true;
    QString sFormatTime;
    QString strText;
    bool FInChange = false;
    bool FFinishing = false;
};

} // namespace kl
