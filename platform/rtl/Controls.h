#pragma once
// The small vocabulary of the control units that forms and painted controls
// share: the vertical layout of a text and the modal results of a form.

namespace kl {

// The vertical position of a text in its control.
enum TTextLayout { tlTop, tlCenter, tlBottom };

// What a modal form ended with (QDialog::done / result).
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

} // namespace kl
