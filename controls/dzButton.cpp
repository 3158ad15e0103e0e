/*
 * A push button whose type supplies caption, glyph, size and modal result, and whose mode makes it
 * either a normal button or one that opens a menu. SetButtonType takes the preset from the Types
 * table and ButtonTypeGlyph, and UpdateIcon turns the glyph into the icon. In drop-down mode a
 * press or key goes to ButtonClick, which runs the attached menu or builds one from
 * FDropDownItems, and then emits clicked. Painting is left to QPushButton in normal mode and done
 * by PaintDropDownButton otherwise. Loaded finishes the setup at the first show, once the
 * properties have been set.
 */
#include "controls/dzButton.h"

#include "base/dzDialogHook.h"
#include "base/dzFuncs.h"
#include "base/dzWindowFuncs.h"
#include "controls/DZGraphicFuncs.h"
#include "controls/FormKLBase.h"
#include "controls/dzPopupmenu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <qdrawutil.h>

namespace kl {

namespace {

struct TypeInfo {
    const char* Resource;
    const char* Caption;
};

// Indexed directly by the TdzButtonType value, so the entries must stay in the order of the enum.
// An empty caption means that SetButtonType leaves the button's text alone.
const TypeInfo Types[] = {
    {"", ""},
    {"CSBTNOK", "&OK"},
    {"CSBTNCANCEL", "Abbruch"},
    {"CSBTNCLOSE", "Schließen"},
    {"CSBTNSAVE", "&Speichern"},
    {"CSBTNNEW", "&Neu"},
    {"CSBTNDELETE", "&Löschen"},
    {"CSBTNHELP", "Hilfe"},
    {"CSBTNEDIT", "Bearbeiten"},
    {"CSBTNLEFT", ""},
    {"CSBTNRIGHT", ""},
    {"CSBTNUP", ""},
    {"CSBTNDOWN", ""},
    {"CSBTNDOUBLELEFT", ""},
    {"CSBTNDOUBLERIGHT", ""},
    {"CSBTNPRINT", "&Ausgabe"},
    {"CSBTNSEARCH", "S&uchen"},
    {"CSBTNSAVEANDCLOSE", "Sp&eichern und Schließen"},
    {"CSBTNPRINTPREVIEW", "&Vorschau"},
    {"CSBTNWIZARD", "Assistent"},
    {"CSBTNREFRESH", "Aktualisieren"},
};

// Background colour of the drawn glyphs, which WithAlpha later turns into alpha.
const QColor Transparent(255, 0, 255);

// A range test: the arrow types must stay next to each other in the enum, from bstLeft to
// bstDoubleRight.
bool IsArrow(TdzButtonType T)
{
    return T >= bstLeft && T <= bstDoubleRight;
}

// The base lies 6 units behind the tip and reaches 5 to either side. Tip (13, 8) with direction
// (1, 0) gives the corners (7, 13) and (7, 3).
void Arrow(QPainter& P, const QPointF& Tip, qreal Dx, qreal Dy, const QColor& C)
{
    // A filled triangle pointing along (Dx, Dy).
    QPainterPath Path;
    Path.moveTo(Tip);
    Path.lineTo(Tip - QPointF(Dx * 6 - Dy * 5, Dy * 6 - Dx * 5));
    Path.lineTo(Tip - QPointF(Dx * 6 + Dy * 5, Dy * 6 + Dx * 5));
    Path.closeSubpath();
    P.fillPath(Path, C);
}

// Converts the transparent colour (the top-left pixel) to alpha.
QImage WithAlpha(const QImage& Glyph)
{
    // A null image has no pixel (0, 0) to read the key from.
    if (Glyph.isNull())
        return Glyph;
    // The format must hold alpha, or the transparent pixels could not be stored. The key is read
    // after the conversion, so it compares equal to the converted pixels. Pixels of that colour
    // inside the drawing become transparent as well.
    QImage I = Glyph.convertToFormat(QImage::Format_ARGB32);
    const QRgb Key = I.pixel(0, 0);
    for (int y = 0; y < I.height(); ++y)
        for (int x = 0; x < I.width(); ++x)
            if (I.pixel(x, y) == Key)
                I.setPixel(x, y, qRgba(0, 0, 0, 0));
    return I;
}

} // namespace

QString ButtonTypeResourceName(TdzButtonType Type)
{
    return QString::fromUtf8(Types[Type].Resource);
}

QString ButtonTypeCaption(TdzButtonType Type)
{
    return QString::fromUtf8(Types[Type].Caption);
}

// Draws the 16 x 16 picture of a type; bstNone gives a null image. Some types share a drawing:
// cancel and delete the red cross, save and save-and-close the disk, and the preview is the
// printer with a circle added.
QImage ButtonTypeGlyph(TdzButtonType Type)
{
    if (Type == bstNone)
        return QImage();
    QImage I(16, 16, QImage::Format_RGB32);
    I.fill(Transparent);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    const QColor Green(30, 140, 40), Red(200, 40, 40), Blue(40, 90, 190), Grey(90, 90, 90);
    QPen Pen(Green, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (Type) {
    case bstOk:
        P.setPen(Pen);
        P.drawPolyline(QPolygonF({{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}}));
        break;
    case bstCancel:
    case bstDelete:
        Pen.setColor(Red);
        P.setPen(Pen);
        P.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        P.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case bstClose:
        P.setPen(QPen(Grey, 1));
        P.setBrush(QColor(230, 230, 230));
        P.drawRect(QRectF(2.5, 1.5, 9, 13));
        Arrow(P, {15, 8}, 1, 0, Red);
        break;
    case bstSave:
    case bstSaveAndClose:
        P.setPen(QPen(Blue.darker(), 1));
        P.setBrush(Blue);
        P.drawRect(QRectF(1.5, 1.5, 13, 13));
        P.fillRect(QRectF(4, 2, 8, 5), Qt::white);
        P.fillRect(QRectF(5, 10, 6, 4), QColor(200, 200, 200));
        break;
    case bstNew:
        P.setPen(QPen(Grey, 1));
        P.setBrush(Qt::white);
        P.drawRect(QRectF(3.5, 1.5, 9, 13));
        P.setPen(QPen(QColor(230, 170, 0), 2));
        P.drawLine(QPointF(11, 2), QPointF(15, 6));
        P.drawLine(QPointF(15, 2), QPointF(11, 6));
        break;
    case bstHelp:
        P.setPen(QPen(Blue.darker(), 1));
        P.setBrush(Blue);
        P.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        P.setPen(Qt::white);
        P.setFont(QFont(QStringLiteral("DejaVu Sans"), 8, QFont::Bold));
        P.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        break;
    case bstEdit:
        P.setPen(QPen(QColor(200, 140, 20), 3, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(3.5, 12.5), QPointF(12.5, 3.5));
        P.setPen(QPen(Grey, 1));
        P.drawLine(QPointF(1.5, 14.5), QPointF(3.5, 12.5));
        break;
    case bstLeft: Arrow(P, {3, 8}, -1, 0, Blue); break;
    case bstRight: Arrow(P, {13, 8}, 1, 0, Blue); break;
    case bstUp: Arrow(P, {8, 3}, 0, -1, Blue); break;
    case bstDown: Arrow(P, {8, 13}, 0, 1, Blue); break;
    case bstDoubleLeft:
        Arrow(P, {2, 8}, -1, 0, Blue);
        Arrow(P, {8, 8}, -1, 0, Blue);
        break;
    case bstDoubleRight:
        Arrow(P, {8, 8}, 1, 0, Blue);
        Arrow(P, {14, 8}, 1, 0, Blue);
        break;
    case bstPrint:
    case btnPrintPreview:
        P.setPen(QPen(Grey, 1));
        P.setBrush(Qt::white);
        P.drawRect(QRectF(4.5, 1.5, 7, 5));
        P.setBrush(QColor(160, 160, 160));
        P.drawRect(QRectF(1.5, 6.5, 13, 6));
        P.setBrush(Qt::white);
        P.drawRect(QRectF(4.5, 10.5, 7, 4));
        if (Type == btnPrintPreview) {
            P.setPen(QPen(Blue, 1.6));
            P.setBrush(Qt::NoBrush);
            P.drawEllipse(QRectF(7.5, 7.5, 5, 5));
        }
        break;
    case bstFind:
        P.setPen(QPen(Grey, 2));
        P.drawEllipse(QRectF(2, 2, 8, 8));
        P.setPen(QPen(QColor(120, 70, 20), 3, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(10, 10), QPointF(14, 14));
        break;
    case btnWizard:
        P.setPen(QPen(QColor(110, 60, 20), 2, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(2.5, 13.5), QPointF(10.5, 5.5));
        P.setPen(QPen(QColor(240, 190, 0), 1.5));
        for (const QPointF& S : {QPointF(12, 2), QPointF(14, 6), QPointF(9, 1)})
            P.drawPoint(S);
        break;
    case btnRefresh:
        P.setPen(QPen(Green, 2));
        // Qt counts arc angles in sixteenths of a degree: the arc starts at 30 degrees and runs
        // 280 counterclockwise, which leaves a gap of 80 for the arrow head.
        P.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 280 * 16);
        Arrow(P, {13.5, 4}, 0.3, -1, Green);
        break;
    case bstNone:
        break;
    }
    // The painter has to release the image before setPixel writes to it. Restoring the corner
    // matters because WithAlpha takes its key from there, whatever the drawing has left on it.
    P.end();
    // The top-left pixel holds the transparent colour.
    I.setPixel(0, 0, Transparent.rgb());
    return I;
}

// ------------------------------------------------------------ TdzCustomButton

TdzCustomButton::TdzCustomButton(QWidget* Parent) : QPushButton(Parent)
{
    resize(90, 26);
    // Keeps a dialog from making this button its default just because it gets the focus.
    setAutoDefault(false);
    pmDropDownList = new TdzPopupMenu(this);
    pmDropDownList->setObjectName(QStringLiteral("pmDropDownList"));
    setAttribute(Qt::WA_Hover);
}

TdzCustomButton::~TdzCustomButton() = default;

// Applies the preset of a type. An unchanged type returns at once, so a caption or size set
// afterwards is not overwritten by setting the same type again. bstNone keeps the present caption,
// glyph and size.
void TdzCustomButton::SetButtonType(TdzButtonType Value)
{
    if (FButtonType == Value)
        return;
    FButtonType = Value;
    AddPrintMenuItems();
    if (Value != bstNone) {
        // What the form designer gives a new button of the kind.
        if (!ButtonTypeCaption(Value).isEmpty())
            setText(ButtonTypeCaption(Value));
        FGlyph = ButtonTypeGlyph(Value);
        FNumGlyphs = 1;
        if (IsArrow(Value))
            resize(22, 22);
        else if (Value == bstSaveAndClose)
            resize(152, 26);
        else
            resize(85, 26);
        // Types other than cancel and close reset both values, so nothing remains from an earlier
        // type.
        Cancel = Value == bstCancel || Value == bstClose;
        ModalResult = Cancel ? mrCancel : mrNone;
        // Only names that still begin with dzButton are replaced. CSBTNOK loses its first two
        // letters and becomes btnok; if the window already has an object of that name, btnok1 and
        // then btnok2 are tried. Without a parent there is nothing to search and the base name is
        // used.
        if (objectName().startsWith(QStringLiteral("dzButton"))) {
            const QString Base = ButtonTypeResourceName(Value).mid(2).toLower();
            QString Name = Base;
            QWidget* Owner = parentWidget() ? parentWidget()->window() : nullptr;
            for (int n = 1; Owner && Owner->findChild<QObject*>(Name); ++n)
                Name = Base + QString::number(n);
            setObjectName(Name);
        }
    }
    // The disabled picture is appended to the right of the normal one, so FGlyph then holds two
    // halves. FNumGlyphs records this and keeps the picture from being appended twice. Drop-down
    // mode greys the glyph while painting and needs no second half.
    if (FButtonMode == bmButton && FNumGlyphs == 1 && !FGlyph.isNull()) {
        AppendDisabledGlyph(FGlyph);
        FNumGlyphs = 2;
    }
    UpdateIcon();
    update();
}

// Switching to bmButton does not extend the glyph here; paintEvent does it when the button is next
// drawn.
void TdzCustomButton::SetButtonMode(TdzButtonMode Value)
{
    if (FButtonMode == Value)
        return;
    FButtonMode = Value;
    AddPrintMenuItems();
    update();
}

void TdzCustomButton::SetDropDownItems(const TStringList& Value)
{
    FDropDownItems.Assign(Value);
}

void TdzCustomButton::SetDropDownMenu(QMenu* Value)
{
    FDropDownMenu = Value;
    AddPrintMenuItems();
}

// Value is taken as a single picture. In normal mode the next paint adds the disabled half.
void TdzCustomButton::SetGlyph(const QImage& Value)
{
    FGlyph = Value;
    FNumGlyphs = 1;
    UpdateIcon();
    update();
}

void TdzCustomButton::UpdateIcon()
{
    if (FGlyph.isNull()) {
        setIcon(QIcon());
        return;
    }
    // A 32 x 16 image with two glyphs gives W 16: the left half becomes the normal icon, the right
    // half the disabled one. The icon size is that of one half.
    const int W = FNumGlyphs == 2 ? FGlyph.width() / 2 : FGlyph.width();
    QIcon I;
    I.addPixmap(QPixmap::fromImage(WithAlpha(FGlyph.copy(0, 0, W, FGlyph.height()))), QIcon::Normal);
    if (FNumGlyphs == 2)
        I.addPixmap(QPixmap::fromImage(WithAlpha(FGlyph.copy(W, 0, W, FGlyph.height()))), QIcon::Disabled);
    setIcon(I);
    setIconSize(QSize(W, FGlyph.height()));
}

// Runs once, from the first showEvent, so later changes to HelpContext or ModalResult are not
// picked up here.
void TdzCustomButton::Loaded()
{
    if (FLoaded)
        return;
    FLoaded = true;
    // A help button is enabled only if there is something to show or run: its own help context,
    // one on the parent form, or a handler connected to clicked.
    if (FButtonType == bstHelp && FButtonMode == bmButton) {
        const QWidget* Form = FindParentForm(this);
        const bool FormHelp = Form && Form->property("HelpContext").toInt() != 0;
        const bool Handler = receivers(SIGNAL(clicked(bool))) > 0;
        setEnabled(HelpContext != 0 || FormHelp || Handler);
    }
    if (ModalResult != mrNone)
        if (auto* Form = dynamic_cast<TfrmKLBase*>(window()))
            Form->SetButtonModalResult(this, ModalResult);
    update();
}

void TdzCustomButton::showEvent(QShowEvent* Event)
{
    QPushButton::showEvent(Event);
    Loaded();
}

// The setters for type, mode and menu call this, so the order in which they are set does not
// matter: the entries appear once all three fit. A menu that already has actions is left as it is,
// which also prevents duplicates. The action names start with the button's object name at that
// moment.
void TdzCustomButton::AddPrintMenuItems()
{
    if (FButtonMode != bmDropdown || FButtonType != bstPrint || !FDropDownMenu || !FDropDownMenu->actions().isEmpty())
        return;
    struct Item { const char* Suffix; const char* Caption; };
    for (const Item& I : {Item{"Config", "Einzelauswahl / Einstellungen"}, Item{"Preview", "Standardlisten als Vorschau"},
                          Item{"Print", "Standardlisten auf Drucker"}}) {
        QAction* A = FDropDownMenu->addAction(QString::fromUtf8(I.Caption));
        A->setObjectName(objectName() + QLatin1String(I.Suffix));
    }
}

// Lets the owner fill or change the drop-down list just before ButtonClick reads it.
void TdzCustomButton::DoPopupList()
{
    if (OnPopup)
        OnPopup();
}

// Passes on the entry's number, counted from 1, its tooltip and its text.
void TdzCustomButton::PopupItemClick(QAction* Item)
{
    if (OnPopupClick && Item)
        OnPopupClick(Item->data().toInt(), Item->toolTip(), Item->text());
}

// Opens the menu below the button and waits in exec until it closes. A menu set with
// SetDropDownMenu takes precedence over the item list, and OnPopup is then not called. clicked
// follows in either case, even if the user closes the menu without choosing.
void TdzCustomButton::ButtonClick()
{
    if (FButtonMode != bmDropdown)
        return;
    const QPoint At = mapToGlobal(QPoint(0, height() + 1));
    if (FDropDownMenu) {
        FDropDownMenu->exec(At);
    } else if (!PopupVisible) {
        DoPopupList();
        // The standard print entries step in if the list is still empty after OnPopup has run.
        // They are stored in FDropDownItems and so are there at the next opening too.
        if (FButtonType == bstPrint && FDropDownItems.Count() == 0) {
            FDropDownItems.Add(QStringLiteral("Einzelauswahl / Einstellungen"));
            FDropDownItems.Add(QStringLiteral("Standardlisten als Vorschau"));
            FDropDownItems.Add(QStringLiteral("Standardlisten auf Drucker"));
        }
        // The menu is rebuilt on each opening, so entries of the last one must go first.
        pmDropDownList->clear();
        const QString Sep = QStringLiteral(";");
        for (int i = 0; i < FDropDownItems.Count(); ++i) {
            const QString& Line = FDropDownItems[i];
            // A line holds caption, tooltip, enabled flag and image index, separated by
            // semicolons. "Copy;Copies the row;0;2" gives a disabled entry Copy with that tooltip
            // and image 2. A third field other than 0 leaves the entry enabled.
            auto* Item = new TdzMenuItem(GetCSVField(Line, 1, Sep), pmDropDownList);
            Item->setToolTip(GetCSVField(Line, 2, Sep));
            Item->setData(i + 1);
            Item->setEnabled(GetCSVField(Line, 3, Sep) != QStringLiteral("0"));
            if (FImages) {
                bool Ok = false;
                int Index = GetCSVField(Line, 4, Sep).toInt(&Ok);
                // toInt returns 0 on failure, which would pick the first image; -1 fails the range
                // test below, so the entry gets no icon.
                if (!Ok)
                    Index = -1;
                if (Index >= 0 && Index < FImages->size())
                    Item->setIcon(FImages->at(Index));
            }
            QObject::connect(Item, &QAction::triggered, this, [this, Item] { PopupItemClick(Item); });
            pmDropDownList->addAction(Item);
        }
        // While exec runs, the flag makes DrawState report the button as pressed and keeps another
        // ButtonClick from opening the list again.
        PopupVisible = true;
        pmDropDownList->exec(At);
        PopupVisible = false;
    }
    // The form's own click handlers.
    emit clicked(false);
}

void TdzCustomButton::mousePressEvent(QMouseEvent* Event)
{
    // Opens on the press, not the release. The base class does not see this event, so the clicked
    // signal comes from ButtonClick alone. The button is held down until the menu has closed.
    if (FButtonMode == bmDropdown && Event->button() == Qt::LeftButton) {
        setDown(true);
        ButtonClick();
        setDown(false);
        return;
    }
    QPushButton::mousePressEvent(Event);
}

void TdzCustomButton::keyPressEvent(QKeyEvent* Event)
{
    // The keys open the menu directly and stop here, since the base class would otherwise start a
    // click of its own.
    if (FButtonMode == bmDropdown && (Event->key() == Qt::Key_Space || Event->key() == Qt::Key_Return ||
                                      Event->key() == Qt::Key_Enter)) {
        ButtonClick();
        return;
    }
    QPushButton::keyPressEvent(Event);
}

void TdzCustomButton::enterEvent(QEnterEvent* Event)
{
    QPushButton::enterEvent(Event);
    // A disabled button does not become hot. The flag pairs the callbacks: OnMouseLeave runs only
    // after a matching enter, also if the button was disabled in between.
    if (isEnabled() && !FMouseInControl) {
        FMouseInControl = true;
        update();
        if (OnMouseEnter)
            OnMouseEnter();
    }
}

void TdzCustomButton::leaveEvent(QEvent* Event)
{
    QPushButton::leaveEvent(Event);
    if (FMouseInControl) {
        FMouseInControl = false;
        update();
        if (OnMouseLeave)
            OnMouseLeave();
    }
}

void TdzCustomButton::changeEvent(QEvent* Event)
{
    QPushButton::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::FontChange)
        update();
}

// Collects the state once per paint, so the drawing code and OnDrawButton work with the same
// values.
TOwnerDrawState TdzCustomButton::DrawState() const
{
    TOwnerDrawState S;
    S.Disabled = !isEnabled();
    S.Hot = FMouseInControl;
    S.Defaulted = isDefault();
    S.Focused = hasFocus();
    S.Pressed = isDown() || PopupVisible;
    return S;
}

void TdzCustomButton::paintEvent(QPaintEvent* Event)
{
    // Catches up on a glyph that came through SetGlyph or while the button was in drop-down mode.
    // UpdateIcon can request another paint, but FNumGlyphs is 2 by then, so this does not repeat.
    if (FButtonMode == bmButton && FNumGlyphs == 1 && !FGlyph.isNull()) {
        AppendDisabledGlyph(FGlyph);
        FNumGlyphs = 2;
        UpdateIcon();
    }
    const TOwnerDrawState State = DrawState();
    if (FButtonMode == bmButton) {
        QPushButton::paintEvent(Event);
    } else {
        // The painter lives in this block and is closed before OnDrawButton runs, so the handler
        // can open its own on the button and draw over the finished face.
        QPainter P(this);
        PaintDropDownButton(P, State);
    }
    if (OnDrawButton)
        OnDrawButton(this, rect(), State);
}

void TdzCustomButton::PaintDropDownButton(QPainter& P, const TOwnerDrawState& State)
{
    QRect R = rect();
    if (ThemesActive()) {
        QStyleOptionButton O;
        O.initFrom(this);
        O.rect = R;
        // Hover and pressed bits taken over from the widget are cleared, so that State alone
        // decides. Disabled goes before hot, and hot before the default or focus frame.
        O.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken);
        O.state |= QStyle::State_Raised;
        if (State.Disabled)
            O.state &= ~QStyle::State_Enabled;
        else if (State.Hot)
            O.state |= QStyle::State_MouseOver;
        else if (State.Defaulted || State.Focused)
            O.features |= QStyleOptionButton::DefaultButton;
        if (State.Pressed) {
            O.state |= QStyle::State_Sunken;
            O.state &= ~QStyle::State_Raised;
        }
        style()->drawControl(QStyle::CE_PushButtonBevel, &O, &P, this);
        R.adjust(2, 2, -2, -2);
    } else {
        const QPalette& Pal = palette();
        if (State.Defaulted || State.Focused) {
            P.setPen(TColorToQColor(clWindowFrame));
            P.drawRect(R.adjusted(0, 0, -1, -1));
            R.adjust(1, 1, -1, -1);
        }
        if (!State.Pressed) {
            qDrawWinButton(&P, R, Pal, false, &Pal.brush(QPalette::Button));
            R.adjust(2, 2, -2, -2);
        } else {
            P.setPen(Pal.color(QPalette::Dark));
            P.setBrush(Pal.color(QPalette::Button));
            P.drawRect(R.adjusted(0, 0, -1, -1));
            R.adjust(1, 1, -1, -1);
            // The pressed face moves one pixel right and down, and the content placed in R moves
            // with it.
            R.translate(1, 1);
        }
        P.fillRect(R, Pal.color(QPalette::Button));
    }

    // The arrow's part at the right.
    const QRect Arrow(R.right() - 11, R.top(), 12, R.height());
    // Leaves 12 pixels at the right for the arrow. For a themed button 90 wide, R runs from 2 to
    // 87, the arrow part from 76 to 87 and the content from 2 to 75.
    QRect Content = R.adjusted(0, 0, -12, 0);
    // Takes the normal half only; the disabled look is made below by greying this copy, which
    // leaves FGlyph unchanged.
    const QImage Glyph = FGlyph.isNull() ? QImage() : WithAlpha(FGlyph.copy(0, 0, FNumGlyphs == 2 ? FGlyph.width() / 2 : FGlyph.width(), FGlyph.height()));
    QImage Drawn = Glyph;
    if (State.Disabled && !Drawn.isNull())
        GrayscalePng(Drawn, false);
    const QString Caption = text();
    const QFontMetrics M(font());
    // The mnemonic marker is not drawn as a character, so it must not count towards the width.
    const QString Plain = QString(Caption).remove(QLatin1Char('&'));
    const int TextW = Plain.isEmpty() ? 0 : M.horizontalAdvance(Plain);
    const int GW = Drawn.isNull() ? 0 : Drawn.width();
    const int GH = Drawn.isNull() ? 0 : Drawn.height();
    // Spacing applies only if there are both a glyph and a text to separate.
    const int Gap = GW > 0 && TextW > 0 ? Spacing : 0;
    QPoint GlyphAt;
    QRect TextRect;
    switch (Layout) {
    case blGlyphLeft:
    case blGlyphRight: {
        const int Total = GW + Gap + TextW;
        // Glyph and text are centred as one block and then moved 6 pixels left. With a content
        // width of 74 starting at 2, a 16 pixel glyph, Spacing 4 and 30 pixels of text, the total
        // is 50: the glyph starts at 8 and the text at 28.
        int X = Content.left() + (Content.width() - Total) / 2 - 6;
        const int CY = Content.top() + (Content.height() - GH) / 2;
        if (Layout == blGlyphLeft) {
            GlyphAt = QPoint(X, CY);
            TextRect = QRect(X + GW + Gap, Content.top(), TextW + 2, Content.height());
        } else {
            TextRect = QRect(X, Content.top(), TextW + 2, Content.height());
            // To the right of the text the glyph keeps a distance of at least 4 pixels, even if
            // Spacing is smaller.
            GlyphAt = QPoint(X + TextW + qMax(Gap, 4), CY);
        }
        break;
    }
    case blGlyphTop:
    case blGlyphBottom: {
        const int Total = GH + Gap + M.height();
        const int Y = Content.top() + (Content.height() - Total) / 2;
        const int GX = Content.left() + (Content.width() - GW) / 2;
        // Holds only the horizontal place and the height of the text line; the branches below move
        // it to its vertical position.
        const QRect Line(Content.left() + 6, 0, Content.width(), M.height());
        if (Layout == blGlyphTop) {
            GlyphAt = QPoint(GX, Y);
            TextRect = Line.translated(0, Y + GH + Gap);
        } else {
            TextRect = Line.translated(0, Y);
            GlyphAt = QPoint(GX, Y + M.height() + Gap);
        }
        break;
    }
    }
    if (!Drawn.isNull())
        P.drawImage(GlyphAt, Drawn);
    const int Flags = Qt::TextShowMnemonic | Qt::AlignVCenter |
                      (WordWrap ? (Qt::TextWordWrap | Qt::AlignHCenter) : (Qt::TextSingleLine | Qt::AlignLeft));
    if (State.Disabled) {
        // Embossed: white, then grey one pixel up and left.
        P.setPen(palette().color(QPalette::Light));
        P.drawText(TextRect.translated(1, 1), Flags, Caption);
        P.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText).darker(110));
        P.drawText(TextRect, Flags, Caption);
    } else {
        P.setPen(palette().color(QPalette::ButtonText));
        P.drawText(TextRect, Flags, Caption);
    }
    // The separator line and the small triangle.
    const int LineX = Arrow.left();
    // Without antialiasing the one-pixel lines and the tiny triangle stay sharp.
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setPen(State.Disabled ? QColor(192, 192, 192) : QColor(128, 128, 128));
    P.drawLine(LineX, Arrow.top() + 2, LineX, Arrow.bottom() - 2);
    if (!State.Disabled) {
        // The white line beside the grey one makes the separator look engraved; a disabled button
        // shows the grey line alone.
        P.setPen(Qt::white);
        P.drawLine(LineX + 1, Arrow.top() + 2, LineX + 1, Arrow.bottom() - 2);
    }
    const QColor Fill = State.Disabled ? QColor(128, 128, 128) : QColor(0, 0, 128);
    // With the separator at x 76 the triangle spans 80 to 84 and points down to 82, two pixels
    // below its upper edge.
    const int TX = LineX + 4;
    const int TY = Arrow.top() + Arrow.height() / 2 - 1;
    QPolygon Tri;
    Tri << QPoint(TX, TY) << QPoint(TX + 4, TY) << QPoint(TX + 2, TY + 2);
    P.setPen(Fill);
    P.setBrush(Fill);
    P.drawPolygon(Tri);
}

} // namespace kl
