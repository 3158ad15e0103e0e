/*
 * Supplies image lists whose pictures are painted by code when first needed. A list slot holds
 * either a finished image or a function that draws one; reading the slot as an image runs the
 * function and keeps the result, while an icon made from an undrawn slot takes a copy of the
 * function and draws for itself at first use. One hidden form owns the lists as child objects,
 * fills them from a table of names, counts and sizes, and derives one list from another. KLIcons()
 * creates that form on demand, and a routine run at application shutdown deletes it while widgets
 * may still be destroyed.
 */
#include "controls/FormKLIcons.h"

#include "base/dzShell.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace kl {

// Null until KLIcons() first creates the form, and null again once that form is destroyed.
TfrmKLIcons* frmKLIcons = nullptr;

// ============================================================ image list

TPngImageList::TPngImageList(int Width, int Height, QObject* Parent)
    : QObject(Parent), FWidth(Width), FHeight(Height)
{
}

namespace {

// Image in 32-bit ARGB at W x H; a transparent one for a null image.
QImage FittedImage(const QImage& Image, int W, int H)
{
    // Converting a null image gives a null image, so the test below covers null input too.
    QImage I = Image.convertToFormat(QImage::Format_ARGB32);
    if (I.isNull()) {
        I = QImage(W, H, QImage::Format_ARGB32);
        I.fill(Qt::transparent);
    } else if (I.width() != W || I.height() != H) {
        // Stretches to exactly W x H without keeping proportions: a 32 x 16 image in a 16 x 16
        // list is squeezed to half its width.
        I = I.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return I;
}

} // namespace

// Fills the slot although the method is const; Changed is not emitted, because the picture counted
// as present from the start. Index is not checked here, so callers must do that first. The
// reference points into FImages and must not be held across an insertion or removal.
const QImage& TPngImageList::Drawn(size_t Index) const
{
    TSlot& S = FImages[Index];
    if (S.Draw) {
        S.Image = FittedImage(S.Draw(), FWidth, FHeight);
        // An empty Draw marks the slot as finished; without this the picture would be redrawn at
        // each read.
        S.Draw = nullptr;
    }
    return S.Image;
}

// A null image still takes a slot, as a transparent picture, so the indexes of later pictures do
// not slip.
int TPngImageList::Add(const QImage& Image)
{
    FImages.push_back({FittedImage(Image, FWidth, FHeight), nullptr});
    emit Changed();
    return Count() - 1;
}

// Draw runs at some later time and may run more than once, since icons and copied lists hold their
// own copies of it. It must therefore capture by value and give the same picture each time. An
// empty function leaves a slot with a null image.
int TPngImageList::AddDrawn(std::function<QImage()> Draw)
{
    FImages.push_back({QImage(), std::move(Draw)});
    emit Changed();
    return Count() - 1;
}

// Appends the other list's pictures in order, rescaled where the sizes differ. Other must be a
// different list, because growing FImages would invalidate the loop's own iteration.
void TPngImageList::AddImages(const TPngImageList& Other)
{
    const bool SameSize = Other.FWidth == FWidth && Other.FHeight == FHeight;
    for (const TSlot& S : Other.FImages) {
        // An undrawn picture is copied undrawn: the function is taken over, wrapped with a
        // rescaling step if needed. The wrapper captures the target size by value and so depends
        // on neither list staying alive. A picture used from both lists is drawn once for each.
        if (S.Draw)
            FImages.push_back({QImage(), SameSize ? S.Draw : [Draw = S.Draw, W = FWidth, H = FHeight] { return FittedImage(Draw(), W, H); }});
        else
            FImages.push_back({SameSize ? S.Image
                                        : S.Image.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                               nullptr});
    }
    emit Changed();
}

// Pictures behind Index move down by one. An index out of range changes nothing and emits nothing.
void TPngImageList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    FImages.erase(FImages.begin() + Index);
    emit Changed();
}

void TPngImageList::Clear()
{
    FImages.clear();
    emit Changed();
}

// Also drops a pending draw function, so the old picture is never drawn in this slot. Unlike Add,
// a null image stays null here: the slot remains, but Image and Icon then return empty results.
// Icons handed out earlier keep the old picture.
void TPngImageList::Replace(int Index, const QImage& Image)
{
    if (Index < 0 || Index >= Count())
        return;
    FImages[size_t(Index)] = {Image.convertToFormat(QImage::Format_ARGB32)
                                  .scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                              nullptr};
    emit Changed();
}

// Draws a pending picture. The result is an implicitly shared copy, so it stays valid when the
// list changes afterwards.
QImage TPngImageList::Image(int Index) const
{
    if (Index < 0 || Index >= Count())
        return {};
    return Drawn(size_t(Index));
}

namespace {

// An icon whose picture is drawn when it is first painted: a tool bar that
// is never shown draws none of its pictures. It paints what the icon of the
// drawn picture paints, in every mode and state.
class TDrawnIconEngine : public QIconEngine {
public:
    // Holds the function and the size but no pointer to the list, so the icon may outlive it.
    TDrawnIconEngine(std::function<QImage()> Draw, int W, int H) : FDraw(std::move(Draw)), FW(W), FH(H) {}

    void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override
    {
        Drawn().paint(Painter, Rect, Qt::AlignCenter, Mode, State);
    }
    QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override
    {
        // The ratio 1.0 makes Size count in real pixels; the overload without it would apply the
        // application's own ratio.
        return Drawn().pixmap(Size, 1.0, Mode, State);
    }
    QPixmap scaledPixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State, qreal Scale) override
    {
        // QIcon multiplies the size by the ratio again, so it is divided out first: 32 x 32 at
        // scale 2 asks for 16 x 16 at ratio 2. The test avoids dividing by zero.
        return Drawn().pixmap(Scale > 0 ? Size / Scale : Size, Scale, Mode, State);
    }
    // Even a size query draws the picture, because the answer comes from the finished icon.
    QSize actualSize(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return Drawn().actualSize(Size, Mode, State);
    }
    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override
    {
        return Drawn().availableSizes(Mode, State);
    }
    QString key() const override { return QStringLiteral("TDrawnIconEngine"); }
    // Before the first drawing the copy gets the function and draws for itself; afterwards FDraw
    // is empty and the copied FIcon carries the picture. Both have to be passed on.
    QIconEngine* clone() const override
    {
        auto* Copy = new TDrawnIconEngine(FDraw, FW, FH);
        Copy->FIcon = FIcon;
        return Copy;
    }

private:
    // FDraw doubles as the "not drawn yet" flag. FittedImage turns a null result into a
    // transparent picture, so the icon is not empty even then.
    const QIcon& Drawn()
    {
        if (FDraw) {
            FIcon = QIcon(QPixmap::fromImage(FittedImage(FDraw(), FW, FH)));
            FDraw = nullptr;
        }
        return FIcon;
    }

    std::function<QImage()> FDraw;
    int FW, FH;
    QIcon FIcon;
};

} // namespace

// The slot itself stays undrawn here, so a later Image() call draws the picture again for the
// list. QIcon takes ownership of the engine.
QIcon TPngImageList::Icon(int Index) const
{
    // A picture not drawn yet is drawn by the icon at its first use.
    if (Index >= 0 && size_t(Index) < FImages.size() && FImages[size_t(Index)].Draw)
        return QIcon(new TDrawnIconEngine(FImages[size_t(Index)].Draw, FWidth, FHeight));
    const QImage I = Image(Index);
    return I.isNull() ? QIcon() : QIcon(QPixmap::fromImage(I));
}

// ============================================================ system file icons

TSysImageList::TSysImageList(QObject* Parent) : TPngImageList(16, 16, Parent)
{
}

// FCount is one more than the highest index handed out, not a number of stored pictures: index 7
// raises it to at least 8, and a lower index leaves it as it is.
int TSysImageList::IndexOfFile(const QString& FileName)
{
    const int I = GetSystemIconIndex(FileName, FILE_ATTRIBUTE_NORMAL);
    FCount = qMax(FCount, I + 1);
    return I;
}

QImage TSysImageList::Image(int Index) const
{
    if (Index < 0)
        return {};
    QIcon Icon = SystemIcon(Index);
    if (Icon.isNull()) {
        // Below FCount an index may have been handed out, so it gets a substitute picture; from
        // FCount on it is unknown and gives a null image.
        if (Index >= FCount)
            return {};
        // A type the icon theme has no picture for: the plain file.
        Icon = QFileIconProvider().icon(QFileIconProvider::File);
    }
    return Icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// ============================================================ pictures

namespace {

// A small symbol: one of five outlines in a colour of its own, with one of
// six white marks, so that neighbouring indexes differ at a glance.
QImage GenericPicture(int Seed, int Index, int W, int H)
{
    QImage Img(W, H, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    // Neighbours lie 137 degrees of hue apart. Seed 10 with Index 4 gives (530 + 548) % 360 = 358,
    // saturation 200 and value 200. Saturation stays within 170 to 230 and value within 130 to 200
    // for indexes from 0 up.
    const QColor Base = QColor::fromHsv((Seed * 53 + Index * 137) % 360, 170 + (Index % 3) * 30,
                                        200 - (Index / 30 % 3) * 35);
    // The half-pixel inset centres a one-pixel outline on pixels and keeps it inside the image.
    const QRectF R(0.5, 0.5, W - 1.0, H - 1.0);
    QPainterPath Shape;
    switch (Index % 5) {
    case 0: Shape.addEllipse(R.adjusted(0.5, 0.5, -0.5, -0.5)); break;
    case 1: Shape.addRoundedRect(R.adjusted(1, 1, -1, -1), W / 5.0, H / 5.0); break;
    case 2: {
        QPolygonF D;
        D << QPointF(R.center().x(), R.top()) << QPointF(R.right(), R.center().y())
          << QPointF(R.center().x(), R.bottom()) << QPointF(R.left(), R.center().y());
        Shape.addPolygon(D);
        Shape.closeSubpath();
        break;
    }
    case 3: {
        QPolygonF T;
        T << QPointF(R.center().x(), R.top() + 0.5) << QPointF(R.right(), R.bottom())
          << QPointF(R.left(), R.bottom());
        Shape.addPolygon(T);
        Shape.closeSubpath();
        break;
    }
    default: {
        QPolygonF Hex;
        for (int k = 0; k < 6; ++k) {
            // Corners start at 30 degrees and step by 60, which puts one at the top and one at the
            // bottom.
            const double a = M_PI / 3 * k + M_PI / 6;
            Hex << QPointF(R.center().x() + R.width() / 2 * std::cos(a),
                           R.center().y() + R.height() / 2 * std::sin(a));
        }
        Shape.addPolygon(Hex);
        Shape.closeSubpath();
        break;
    }
    }
    QLinearGradient G(0, 0, 0, H);
    G.setColorAt(0, Base.lighter(135));
    G.setColorAt(1, Base.darker(115));
    P.setPen(QPen(Base.darker(170), 1));
    P.setBrush(G);
    P.drawPath(Shape);
    P.setPen(QPen(Qt::white, qMax(1.0, W / 10.0)));
    P.setBrush(Qt::NoBrush);
    // A triangle has its visual middle lower down, so its mark moves by 12% of the height, about 2
    // pixels at 16.
    const QPointF C = R.center() + QPointF(0, (Index % 5 == 3) ? H * 0.12 : 0);
    const double s = W * 0.18;
    // The mark changes after five indexes, once the outlines have had their turn: Index 12 is a
    // diamond (12 % 5 = 2) with a horizontal bar (12 / 5 = 2). Shape and mark repeat after 30,
    // where the value step and the hue differ.
    switch (Index / 5 % 6) {
    case 0: break;
    case 1: P.setBrush(Qt::white); P.drawEllipse(C, s * 0.6, s * 0.6); break;
    case 2: P.drawLine(C - QPointF(s, 0), C + QPointF(s, 0)); break;
    case 3: P.drawLine(C - QPointF(0, s), C + QPointF(0, s)); break;
    case 4:
        P.drawLine(C - QPointF(s, 0), C + QPointF(s, 0));
        P.drawLine(C - QPointF(0, s), C + QPointF(0, s));
        break;
    default: P.drawEllipse(C, s, s); break;
    }
    return Img;
}

// Index selects the symbol directly; 11 and anything outside 0 to 10 gives the numbering picture.
QImage RichEditPicture(int Index, int W, int H)
{
    QImage Img(W, H, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    const QColor Ink(30, 30, 30);
    auto Letter = [&](const QString& L, bool Bold, bool Italic, bool Underline) {
        QFont F(QStringLiteral("Sans"));
        F.setPixelSize(H - 3);
        F.setBold(Bold);
        F.setItalic(Italic);
        F.setUnderline(Underline);
        P.setFont(F);
        P.setPen(Ink);
        P.drawText(QRect(0, 0, W, H), Qt::AlignCenter, L);
    };
    auto Lines = [&](int Mode) {   // 0 left, 1 centre, 2 right, 3 justified
        P.setPen(QPen(Ink, 1));
        for (int i = 0; i < 5; ++i) {
            // Integer division spaces the rows at y = 3, 5, 8, 10 and 13. They do not depend on H
            // and suit a picture 16 pixels high.
            const int y = 3 + i * 2 + (i > 0 ? i : 0) / 2;
            // At W = 16 the rows alternate between 12 and 8 pixels; a short one starts at x = 2, 4
            // or 6 for left, centre or right.
            const int Len = (Mode == 3 || i % 2 == 0) ? W - 4 : W - 8;
            int x = 2;
            if (Mode == 1) x = (W - Len) / 2;
            if (Mode == 2) x = W - 2 - Len;
            P.drawLine(QPointF(x, y + 0.5), QPointF(x + Len, y + 0.5));
        }
    };
    switch (Index) {
    case 0: Letter(QStringLiteral("B"), true, false, false); break;
    case 1: Letter(QStringLiteral("I"), false, true, false); break;
    case 2: Letter(QStringLiteral("U"), false, false, true); break;
    case 3: Letter(QStringLiteral("N"), false, false, false); break;
    case 4: Lines(0); break;
    case 5: Lines(1); break;
    case 6: Lines(2); break;
    case 7: Lines(3); break;
    case 8: {   // colours
        const QColor Cs[4] = {Qt::red, QColor(0, 160, 0), Qt::blue, QColor(230, 190, 0)};
        for (int i = 0; i < 4; ++i) {
            P.setPen(Qt::NoPen);
            P.setBrush(Cs[i]);
            P.drawRect(QRectF(1 + (i % 2) * (W / 2.0 - 1), 1 + (i / 2) * (H / 2.0 - 1), W / 2.0 - 1, H / 2.0 - 1));
        }
        break;
    }
    case 9: {   // attachment: a paper clip
        P.setPen(QPen(QColor(90, 90, 110), 1.4));
        QPainterPath Clip;
        Clip.moveTo(W * 0.65, H * 0.3);
        Clip.lineTo(W * 0.65, H * 0.75);
        // The negative sweep runs clockwise, through the bottom. Each arc begins where the line
        // before it ends, so arcTo adds no joining line.
        Clip.arcTo(QRectF(W * 0.35, H * 0.6, W * 0.3, H * 0.3), 0, -180);
        Clip.lineTo(W * 0.35, H * 0.2);
        Clip.arcTo(QRectF(W * 0.35, H * 0.05, W * 0.4, H * 0.3), 180, -180);
        P.drawPath(Clip);
        break;
    }
    case 10:    // side bar
        P.setPen(QPen(Ink, 1));
        P.setBrush(Qt::white);
        P.drawRect(QRectF(1.5, 2.5, W - 3, H - 5));
        P.setBrush(QColor(90, 130, 200));
        P.drawRect(QRectF(1.5, 2.5, W / 3.0, H - 5));
        break;
    default: {  // numbering
        QFont F(QStringLiteral("Sans"));
        F.setPixelSize(H / 3);
        P.setFont(F);
        P.setPen(Ink);
        for (int i = 0; i < 3; ++i) {
            const int y = 1 + i * (H / 3);
            P.drawText(QRect(0, y, W / 3, H / 3), Qt::AlignCenter, QString::number(i + 1));
            P.drawLine(QPointF(W / 3.0 + 1, y + H / 6.0), QPointF(W - 1, y + H / 6.0));
        }
        break;
    }
    }
    return Img;
}

// A sheet with a green tick when checked in, or a red arrow pointing right when not. Drawn at a
// fixed 16 x 16.
QImage DocumentStatePicture(bool CheckedIn)
{
    QImage Img(16, 16, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(90, 90, 90), 1));
    P.setBrush(Qt::white);
    P.drawRect(QRectF(2.5, 1.5, 9, 12));
    P.setPen(QPen(CheckedIn ? QColor(0, 150, 0) : QColor(200, 30, 30), 2));
    if (CheckedIn) {
        P.drawLine(QPointF(6, 10), QPointF(9, 13));
        P.drawLine(QPointF(9, 13), QPointF(15, 6));
    } else {
        P.drawLine(QPointF(8, 11), QPointF(15, 11));
        P.drawLine(QPointF(12, 8), QPointF(15, 11));
        P.drawLine(QPointF(12, 14), QPointF(15, 11));
    }
    return Img;
}

// Name serves as the list's object name, for ListByName, and as input to DrawListPicture, so
// renaming a list also changes its colours.
struct ListSpec {
    const char* Name;
    int Count;
    int Size;
};

// The form's constructor picks these entries by position; a new or moved entry needs the indexes
// there adjusted.
const ListSpec Lists[] = {
    {"ilProjectTree", 230, 16}, {"ilButtons", 125, 16},  {"ilContactTypes", 7, 16},
    {"ilRelationState", 7, 16}, {"ilDocuments", 5, 16},  {"ilMinitoolbar", 3, 10},
    {"ilZusatz", 8, 24},        {"ilMemo", 9, 16},       {"ilRichEditToolbar", 12, 16},
};

// Each picture is drawn when it is first shown: most are never needed in a run.
void FillList(TPngImageList* List, const ListSpec& Spec)
{
    // Spec and i are captured by value because the function runs long after this loop has ended.
    for (int i = 0; i < Spec.Count; ++i)
        List->AddDrawn([Spec, i] { return DrawListPicture(QString::fromLatin1(Spec.Name), i, Spec.Size, Spec.Size); });
}

} // namespace

QImage DrawListPicture(const QString& ListName, int Index, int Width, int Height)
{
    if (ListName == QLatin1String("ilRichEditToolbar"))
        return RichEditPicture(Index, Width, Height);
    int Seed = 0;
    // The remainder keeps the seed below 1009, so neither this step nor the hue formula can
    // overflow. For the letters "il": 105, then (105 * 31 + 108) % 1009 = 336.
    for (const QChar c : ListName)
        Seed = (Seed * 31 + c.unicode()) % 1009;
    return GenericPicture(Seed, Index, Width, Height);
}

// ============================================================ form

TfrmKLIcons::TfrmKLIcons() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("frmKLIcons"));
    setWindowTitle(QStringLiteral("frmKLIcons"));
    auto Make = [this](const ListSpec& S) {
        auto* L = new TPngImageList(S.Size, S.Size, this);
        L->setObjectName(QString::fromLatin1(S.Name));
        FillList(L, S);
        return L;
    };
    ilProjectTree = Make(Lists[0]);
    ilButtons = Make(Lists[1]);
    ilContactTypes = Make(Lists[2]);
    ilRelationState = Make(Lists[3]);
    ilDocuments = Make(Lists[4]);
    ilMinitoolbar = Make(Lists[5]);
    ilZusatz = Make(Lists[6]);
    ilMemo = Make(Lists[7]);
    ilRichEditToolbar = Make(Lists[8]);
    ilProjecttypeIcons = new TPngImageList(16, 16, this);
    ilProjecttypeIcons->setObjectName(QStringLiteral("ilProjecttypeIcons"));
    ilTodoCategory = new TPngImageList(16, 16, this);
    ilTodoCategory->setObjectName(QStringLiteral("ilTodoCategory"));
    imgCheckedIn = DocumentStatePicture(true);
    imgCheckedOut = DocumentStatePicture(false);
    // Has to come after the lists are filled, since it copies ilProjectTree.
    FormCreate();
}

TfrmKLIcons::~TfrmKLIcons()
{
    FormDestroy();
    if (frmKLIcons == this)
        frmKLIcons = nullptr;
}

void TfrmKLIcons::FormCreate()
{
    SysImages = new TSysImageList(this);
    SysImages->setObjectName(QStringLiteral("SysImages"));
    SysImages->IndexOfFile(QString());
    // Copies the 230 project tree pictures and drops the first ten, leaving 220: index 0 here is
    // index 10 there. The pictures stay undrawn, and their functions keep the original list name
    // and index, so both lists show the same picture. Index 0 is deleted repeatedly because the
    // rest moves down.
    ilProjecttypeIcons->AddImages(*ilProjectTree);
    for (int i = 0; i < 10; ++i)
        ilProjecttypeIcons->Delete(0);
}

void TfrmKLIcons::FormDestroy()
{
    // Deleting a child removes it from its parent, so QWidget's destructor does not delete it
    // again; the null makes a repeated call harmless.
    delete SysImages;
    SysImages = nullptr;
}

// Finds a list by its object name, SysImages included; null when no child matches.
TPngImageList* TfrmKLIcons::ListByName(const QString& Name) const
{
    return findChild<TPngImageList*>(Name, Qt::FindDirectChildrenOnly);
}

// Returns null while no application object exists, so callers must allow for that. As it creates a
// widget, it belongs on the GUI thread.
TfrmKLIcons* KLIcons()
{
    if (!frmKLIcons && QCoreApplication::instance()) {
        frmKLIcons = new TfrmKLIcons();
        // The routine runs while the application object is being destroyed, which a widget must
        // not outlive. It takes a plain function pointer, hence the lambda without captures that
        // goes through the global. If the form is already gone, it deletes null, which does
        // nothing.
        qAddPostRoutine([] {
            delete frmKLIcons;
            frmKLIcons = nullptr;
        });
    }
    return frmKLIcons;
}

} // namespace kl
