#pragma once
// The image lists every window shares, held by one invisible form that lives
// from the first use to the end of the program (frmKLIcons), and the image
// list class they are made of.
//
// The pictures are drawn here in code: each index of a list has a picture
// of its own, at the list's size. The counts, sizes and indexes are fixed by
// the code that uses them:
//   ilProjectTree 230, ilButtons 125, ilProjecttypeIcons 220 (ilProjectTree
//   from index 10 on), ilContactTypes 7, ilRelationState 7, ilDocuments 5,
//   ilMinitoolbar 3 at 10 x 10, ilZusatz 8 at 24 x 24, ilMemo 9,
//   ilRichEditToolbar 12, ilTodoCategory empty; 16 x 16 unless stated.
// SysImages gives the desktop's MIME-type icons of files.

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace kl {

// A list of pictures of one size with an alpha channel.
class TPngImageList : public QObject {
    Q_OBJECT
public:
    TPngImageList(int Width, int Height, QObject* Parent = nullptr);

    ~TPngImageList() override = default;
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    virtual int Count() const { return int(FImages.size()); }

    // The picture is scaled to the list's size when it has another one.
    int Add(const QImage& Image);
    // Adds a picture that Draw makes when it is first asked for (drawn at
    // the list's size, or scaled to it).
    int AddDrawn(std::function<QImage()> Draw);
    void AddImages(const TPngImageList& Other);
    void Delete(int Index);
    void Clear();
    void Replace(int Index, const QImage& Image);

    // A null image (icon) for an index out of range.
    virtual QImage Image(int Index) const;
    QIcon Icon(int Index) const;

signals:
    void Changed();

private:
    // A picture, or what draws it at the first use.
    struct TSlot {
        QImage Image;
        std::function<QImage()> Draw;
    };
    const QImage& Drawn(size_t Index) const;

    int FWidth;
    int FHeight;
    mutable std::vector<TSlot> FImages;
};

// The small file icons of the desktop, attached to the program's list of
// file-type icons (base/dzShell's GetSystemIconIndex and SystemIcon, which
// stand for the system's image list): index i is the icon of
// GetSystemIconIndex's index i. Shared: it holds no pictures of its own.
class TSysImageList : public TPngImageList {
    Q_OBJECT
public:
    explicit TSysImageList(QObject* Parent = nullptr);
    // GetSystemIconIndex of a plain file of that name.
    int IndexOfFile(const QString& FileName);
    // The indexes handed out so far.
    int Count() const override { return FCount; }
    QImage Image(int Index) const override;

private:
    int FCount = 0;
};

class TfrmKLIcons : public QWidget {
    Q_OBJECT
public:
    TfrmKLIcons();
    ~TfrmKLIcons() override;

    TPngImageList* ilProjectTree;
    TPngImageList* ilButtons;
    TPngImageList* ilProjecttypeIcons;
    TPngImageList* ilContactTypes;
    TPngImageList* ilRelationState;
    TPngImageList* ilDocuments;
    TPngImageList* ilMinitoolbar;
    TPngImageList* ilZusatz;
    TPngImageList* ilMemo;
    TPngImageList* ilRichEditToolbar;
    TPngImageList* ilTodoCategory;
    TSysImageList* SysImages = nullptr;

    QImage imgCheckedIn;
    QImage imgCheckedOut;

    // A list by its name ("ilButtons"), nullptr when there is none.
    TPngImageList* ListByName(const QString& Name) const;

private:
    void FormCreate();
    void FormDestroy();
};

// The program's one icon form; created by KLIcons() on first use (after the
// application object exists) and freed when the application ends.
extern TfrmKLIcons* frmKLIcons;
TfrmKLIcons* KLIcons();

// The picture of index Index of a list with Count pictures of Width x Height
// pixels, as the lists above are filled (also for lists built elsewhere).
QImage DrawListPicture(const QString& ListName, int Index, int Width, int Height);

} // namespace kl
