#pragma once
// Whether a shown window shows a text whole: every widget below it that
// shows the text (a label, a button, an entry of a combo box, a header
// section, a cell of a list, a line edit's text or placeholder) gives it at
// least the width it needs in the widget's font, with the style's margins.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QWidget>

#include <functional>

namespace kl::test {

struct TTextPlace {
    QString Where;
    int Width = 0;    // what the widget gives the text
    int Needed = 0;   // what the text needs there
};

// A caption as it is shown: a single "&" marks the accelerator, "&&" is one "&".
inline QString ShownCaption(const QString& Caption)
{
    QString S;
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == u'&' && i + 1 < Caption.size())
            ++i;
        S += Caption[i];
    }
    return S;
}

namespace wholetexts {

inline QString Name(const QWidget* W, const char* Kind)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(Kind), W->objectName().isEmpty() ? QLatin1String(W->metaObject()->className()) : W->objectName());
}

inline void Labels(QWidget* Window, const QString& Text, QList<TTextPlace>& Out)
{
    for (QLabel* L : Window->findChildren<QLabel*>()) {
        if (!L->isVisible())
            continue;
        const QString Shown = L->buddy() ? ShownCaption(L->text()) : L->text();
        if (L->wordWrap()) {
            // A wrapped label shows its text whole when it is as high as its lines.
            if (Shown.contains(Text))
                Out.push_back({Name(L, "wrapped label") + QStringLiteral(" (height)"), L->contentsRect().height(),
                               L->heightForWidth(L->width()) - (L->height() - L->contentsRect().height())});
            continue;
        }
        if (!Shown.split(u'\n').contains(Text))
            continue;
        const int Indent = L->indent() > 0 ? L->indent() : 0;
        Out.push_back({Name(L, "label"), L->contentsRect().width() - 2 * L->margin() - Indent,
                       L->fontMetrics().horizontalAdvance(Text)});
    }
}

inline void Buttons(QWidget* Window, const QString& Text, QList<TTextPlace>& Out)
{
    for (QAbstractButton* B : Window->findChildren<QAbstractButton*>()) {
        if (!B->isVisible() || ShownCaption(B->text()) != Text)
            continue;
        if (B->inherits("QCommandLinkButton")) {
            Out.push_back({Name(B, "command link"), B->width(), B->sizeHint().width()});
        } else if (auto* P = qobject_cast<QPushButton*>(B)) {
            QStyleOptionButton O;
            O.initFrom(P);
            O.text = P->text();
            O.icon = P->icon();
            O.iconSize = P->iconSize();
            const int Icon = P->icon().isNull() ? 0 : P->iconSize().width() + 4;
            Out.push_back({Name(P, "button"), P->style()->subElementRect(QStyle::SE_PushButtonContents, &O, P).width(),
                           P->fontMetrics().horizontalAdvance(Text) + Icon});
        } else {
            Out.push_back({Name(B, "button"), B->width(), B->sizeHint().width()});
        }
    }
}

inline void Combos(QWidget* Window, const QString& Text, QList<TTextPlace>& Out)
{
    for (QComboBox* C : Window->findChildren<QComboBox*>()) {
        const int I = C->findText(Text, Qt::MatchExactly);
        if (!C->isVisible() || I < 0)
            continue;
        QStyleOptionComboBox O;
        O.initFrom(C);
        O.editable = C->isEditable();
        O.frame = C->hasFrame();
        const QRect Field = C->style()->subControlRect(QStyle::CC_ComboBox, &O, QStyle::SC_ComboBoxEditField, C);
        const int Icon = C->itemIcon(I).isNull() ? 0 : C->iconSize().width() + 4;
        Out.push_back({Name(C, "combo box"), Field.width(), C->fontMetrics().horizontalAdvance(Text) + Icon});
    }
}

inline void Headers(QWidget* Window, const QString& Text, QList<TTextPlace>& Out)
{
    for (QHeaderView* H : Window->findChildren<QHeaderView*>()) {
        if (!H->isVisible() || !H->model() || H->orientation() != Qt::Horizontal)
            continue;
        for (int i = 0; i < H->count(); ++i) {
            if (H->isSectionHidden(i) || H->model()->headerData(i, Qt::Horizontal).toString() != Text)
                continue;
            QStyleOptionHeader O;
            O.initFrom(H);
            O.rect = QRect(0, 0, H->sectionSize(i), H->height());
            O.section = i;
            O.text = Text;
            O.orientation = Qt::Horizontal;
            // A click sorts by any section, so each one needs room for the mark.
            O.sortIndicator = H->isSortIndicatorShown() ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
            Out.push_back({Name(H, "header") + QStringLiteral(" section %1").arg(i),
                           H->style()->subElementRect(QStyle::SE_HeaderLabel, &O, H).width(),
                           H->fontMetrics().horizontalAdvance(Text)});
        }
    }
}

inline void Cells(QWidget* Window, const QString& Text, QList<TTextPlace>& Out)
{
    for (QAbstractItemView* V : Window->findChildren<QAbstractItemView*>()) {
        if (!V->isVisible() || !V->model())
            continue;
        const QAbstractItemModel* M = V->model();
        std::function<void(const QModelIndex&)> Walk = [&](const QModelIndex& Parent) {
            for (int r = 0; r < M->rowCount(Parent); ++r)
                for (int c = 0; c < M->columnCount(Parent); ++c) {
                    const QModelIndex I = M->index(r, c, Parent);
                    if (c == 0 && M->hasChildren(I))
                        Walk(I);
                    const QRect R = V->visualRect(I);
                    auto* Delegate = qobject_cast<QStyledItemDelegate*>(V->itemDelegateForIndex(I));
                    const QString Shown = Delegate ? Delegate->displayText(M->data(I), V->locale()) : M->data(I).toString();
                    if (Shown != Text || R.isEmpty())
                        continue;
                    QStyleOptionViewItem O;
                    O.initFrom(V->viewport());
                    O.font = V->font();
                    O.fontMetrics = V->fontMetrics();
                    O.rect = R;
                    const QSize Need = V->itemDelegateForIndex(I)->sizeHint(O, I);
                    Out.push_back({Name(V, "list") + QStringLiteral(" cell %1/%2").arg(r).arg(c), R.width(), Need.width()});
                }
        };
        Walk(V->rootIndex());
    }
}

inline void Edits(QWidget* Window, const QString& Text, QList<TTextPlace>& Out)
{
    for (QLineEdit* E : Window->findChildren<QLineEdit*>()) {
        const bool Shows = E->text().isEmpty() ? E->placeholderText() == Text : E->text() == Text;
        if (!E->isVisible() || !Shows)
            continue;
        QStyleOptionFrame O;
        O.initFrom(E);
        O.lineWidth = E->hasFrame() ? E->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &O, E) : 0;
        const QRect R = E->style()->subElementRect(QStyle::SE_LineEditContents, &O, E);
        const QMargins M = E->textMargins();
        // QLineEdit keeps two pixels free on either side of its text.
        Out.push_back({Name(E, "line edit"), R.width() - M.left() - M.right() - 4, E->fontMetrics().horizontalAdvance(Text)});
    }
}

} // namespace wholetexts

// Makes each page of a tab widget that holds W its current page.
inline void ShowPageOf(QWidget* W)
{
    for (QWidget* P = W; P && P->parentWidget(); P = P->parentWidget())
        if (auto* Tabs = qobject_cast<QTabWidget*>(P->parentWidget()->parentWidget()); Tabs && Tabs->indexOf(P) >= 0)
            Tabs->setCurrentWidget(P);
}

// Every place below Window that shows Text.
inline QList<TTextPlace> TextPlaces(QWidget* Window, const QString& Text)
{
    QList<TTextPlace> Out;
    wholetexts::Labels(Window, Text, Out);
    wholetexts::Buttons(Window, Text, Out);
    wholetexts::Combos(Window, Text, Out);
    wholetexts::Headers(Window, Text, Out);
    wholetexts::Cells(Window, Text, Out);
    wholetexts::Edits(Window, Text, Out);
    return Out;
}

// The places of TextPlaces that cut Text, as readable lines; "not shown"
// when Window shows Text nowhere.
inline QStringList CutTexts(QWidget* Window, const QString& Text)
{
    const QList<TTextPlace> Places = TextPlaces(Window, Text);
    if (Places.isEmpty())
        return {QStringLiteral("\"%1\" not shown").arg(Text)};
    QStringList Faults;
    for (const TTextPlace& P : Places)
        if (P.Width < P.Needed)
            Faults << QStringLiteral("%1 gives \"%2\" %3 px of %4").arg(P.Where, Text).arg(P.Width).arg(P.Needed);
    return Faults;
}

} // namespace kl::test
