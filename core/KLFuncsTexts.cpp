/*
 * Turns enumeration values, database keys and times into the German texts shown to the user, and
 * updates a few widgets. Wording goes through TrText, so it is translated on each call. The
 * caption functions check the key, query one row through DataOpenSQL and hand the fields to a
 * formatter or join them themselves; a key without a row gives an empty caption. Session settings
 * arrive through the function slots of KLFuncsSession, which are tested before each call because
 * they may be unset. GetNewTodoInfoText ties these pieces together for the hint of a new task.
 */
#include "core/KLFuncsTexts.h"

#include "ado/DB.h"
#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "core/KLDataset.h"
#include "core/KLFuncsProduct.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QWidget>

#include <cmath>
#include <limits>

namespace kl {

std::function<void(QWidget* Form, bool Visible)> ShowInfoFramesHook;

namespace {

// The context "KLFuncs" has to match the one in the QT_TRANSLATE_NOOP marks; with another context
// the lookup finds nothing and returns the German source text.
QString TrText(const char* Text) { return QCoreApplication::translate("KLFuncs", Text); }

// Indexed by the low seven bits of the priority. The lookups check against klpriLowest and not the
// array length, so there must be an entry for every ordinal up to it. QT_TRANSLATE_NOOP only marks
// the strings for extraction; TrText translates them at the time of use.
const char* const PriorityTexts[] = {
    QT_TRANSLATE_NOOP("KLFuncs", "Sofort"),  QT_TRANSLATE_NOOP("KLFuncs", "Höchste"),
    QT_TRANSLATE_NOOP("KLFuncs", "Hoch"),    QT_TRANSLATE_NOOP("KLFuncs", "Normal"),
    QT_TRANSLATE_NOOP("KLFuncs", "Niedrig"), QT_TRANSLATE_NOOP("KLFuncs", "Niedrigste"),
};
// Parallel to PriorityTexts: the same index must mean the same priority in both arrays.
const int PriorityImages[] = {93, 92, 91, 90, 89, 88};
const char* const SecurityLevelTexts[] = {
    QT_TRANSLATE_NOOP("KLFuncs", "keine"),  QT_TRANSLATE_NOOP("KLFuncs", "Niedrig"),
    QT_TRANSLATE_NOOP("KLFuncs", "Mittel"), QT_TRANSLATE_NOOP("KLFuncs", "Hoch"),
    QT_TRANSLATE_NOOP("KLFuncs", "Sehr hoch"), QT_TRANSLATE_NOOP("KLFuncs", "Streng vertraulich"),
};
const char* const DocumentTypeTexts[] = {
    QT_TRANSLATE_NOOP("KLFuncs", "Datensafe"), QT_TRANSLATE_NOOP("KLFuncs", "Datensafe nicht edit."),
    QT_TRANSLATE_NOOP("KLFuncs", "Verknüpfung"), QT_TRANSLATE_NOOP("KLFuncs", "Vorlage"),
    QT_TRANSLATE_NOOP("KLFuncs", "Notiz"),
};
const char* const RelationStateTexts[] = {
    QT_TRANSLATE_NOOP("KLFuncs", "< unbekannt >"), QT_TRANSLATE_NOOP("KLFuncs", "Sehr gut"),
    QT_TRANSLATE_NOOP("KLFuncs", "Gut"),           QT_TRANSLATE_NOOP("KLFuncs", "Problemlos"),
    QT_TRANSLATE_NOOP("KLFuncs", "Angespannt"),    QT_TRANSLATE_NOOP("KLFuncs", "Kritisch"),
    QT_TRANSLATE_NOOP("KLFuncs", "Wiederhergestellt"),
};

// N is deduced from the array, so the bounds check follows the table when entries are added. An
// index outside it gives an empty string.
template <int N>
QString TableText(const char* const (&Table)[N], int Index)
{
    return Index >= 0 && Index < N ? TrText(Table[Index]) : QString();
}

// Masking drops the higher bits, for example 0x83 becomes 3. The result lies in 0..127 even for a
// negative value, so code that masks needs to check the upper bound only.
constexpr int LowSevenBits = 0x7F;

// Calling an empty std::function would throw, so an unset slot yields an empty key instead.
QString SessionUserNr() { return KLFuncsSession.UserNr ? KLFuncsSession.UserNr() : QString(); }

} // namespace

QString GetPriorityText(TKLPriority Priority)
{
    return GetPriorityTextByIndex(int(Priority));
}

QString GetPriorityTextByIndex(int Priority)
{
    const int Index = Priority & LowSevenBits;
    // An ordinal past the last priority is shown as normal priority, not as an empty text: 127
    // gives the text at klpriNormal. GetPriorityImageIndex falls back the same way, which keeps
    // text and image in step.
    return Index <= klpriLowest ? TrText(PriorityTexts[Index]) : TrText(PriorityTexts[klpriNormal]);
}

int GetPriorityImageIndex(TKLPriority Priority)
{
    const int Index = int(Priority) & LowSevenBits;
    return Index <= klpriLowest ? PriorityImages[Index] : PriorityImages[klpriNormal];
}

QString GetSecurityLevelText(int Level)
{
    return TableText(SecurityLevelTexts, Level);
}

QString GetDocumentTypeText(TDocumentType DocumentType)
{
    // Unlike a priority, an unknown document type has no fallback entry: a masked value of 5 or
    // more gives an empty text.
    return TableText(DocumentTypeTexts, int(DocumentType) & LowSevenBits);
}

QString GetRelationStateText(int State)
{
    return TableText(RelationStateTexts, State);
}

void GetRoundingText(TKLRoundMinutesMode Mode, QString& Text, TDateTime FromTime, TDateTime TillTime,
                     TDateTime TillTimeBeforeRounding)
{
    Text.clear();
    switch (Mode) {
    case rmmOff: break;
    case rmmBillingPeriod: Text = TrText(QT_TRANSLATE_NOOP("KLFuncs", "Volle Abrechnungseinheit")); break;
    case rmm5min: Text = TrText(QT_TRANSLATE_NOOP("KLFuncs", "Volle 5 Minuten")); break;
    case rmm10min: Text = TrText(QT_TRANSLATE_NOOP("KLFuncs", "Volle 10 Minuten")); break;
    case rmm15min: Text = TrText(QT_TRANSLATE_NOOP("KLFuncs", "Volle 15 Minuten")); break;
    case rmm30min: Text = TrText(QT_TRANSLATE_NOOP("KLFuncs", "Volle 30 Minuten")); break;
    case rmm45min: Text = TrText(QT_TRANSLATE_NOOP("KLFuncs", "Volle 45 Minuten")); break;
    case rmm60min: Text = TrText(QT_TRANSLATE_NOOP("KLFuncs", "Volle 60 Minuten")); break;
    }
    // Text is still empty for rmmOff or a mode the switch does not know. Without an original end
    // time the wording of the mode stands alone, with no bracket after it.
    if (Text.isEmpty() || TillTimeBeforeRounding <= 0)
        return;
    // The stamp already lay on a rounding boundary, so nothing was changed and the wording chosen
    // above is taken back.
    if (SameDateTime(TillTimeBeforeRounding, TillTime)) {
        Text.clear();
        return;
    }
    // Hours and minutes of the difference (whole days drop out).
    const qint64 Ms = std::llround(std::fabs(TillTimeBeforeRounding - FromTime) * 86400000.0);
    // Because Ms was rounded to a whole number first, a difference that floating point leaves just
    // under 67 minutes still gives 67 rather than 66. From 09:00 to 10:07 is 4020000 ms, hence 67;
    // a span of 25 hours gives 60.
    const int Minutes = int((Ms % 86400000) / 60000);
    Text += u' '
            + Format(TrText(QT_TRANSLATE_NOOP("KLFuncs", "(Originalstempel: %s - %s = %d Min.)")),
                     FormatDateTime(QStringLiteral("hh:nn"), FromTime),
                     FormatDateTime(QStringLiteral("hh:nn"), TillTimeBeforeRounding), Minutes);
}

QString GetUserCaption(const QString& UserNr, bool WithPersNr)
{
    // Anything that is not a GUID is turned away before the database is asked.
    if (!IsGUID(UserNr))
        return QString();
    // The built-in administrator is answered from the constant, so this caption needs neither a
    // users row nor a connection.
    if (UserNr.compare(QLatin1String(KLAdminUserNr), Qt::CaseInsensitive) == 0)
        return QStringLiteral("KLADMIN");
    // In REST mode DataOpenSQL asks the web server and gives no dataset for a failed request.
    const auto DataSet = DataOpenSQL(
        QStringLiteral("select firstname, lastname, persnr from users where user_nr = ?"), {UserNr});
    if (!DataSet || DataSet->IsEmpty())
        return QString();
    // Passing 0 as the number makes FormatUserName leave out the bracket; a user whose persnr is 0
    // therefore looks the same with and without WithPersNr.
    return FormatUserName(DataSet->FieldByName(QStringLiteral("firstname"))->AsString(),
                          DataSet->FieldByName(QStringLiteral("lastname"))->AsString(),
                          WithPersNr ? DataSet->FieldByName(QStringLiteral("persnr"))->AsInteger() : 0);
}

QString FormatUserName(const QString& FirstName, const QString& LastName, int PersNr)
{
    // Trim also removes the joining blank when one of the names is empty: "" and "Muster" give
    // "Muster".
    QString Result = Trim(FirstName + u' ' + LastName);
    if (PersNr > 0)
        Result += Format(QStringLiteral(" [%d]"), PersNr);
    return Result;
}

QString GetProjectCaption(const QString& ProjectNr, bool WithClient, bool WithNumber)
{
    if (!IsGUID(ProjectNr))
        return QString();
    // Both joins are inner joins: a project yields a row only if its client and its parent project
    // exist. For a project that is its own parent, both name columns hold the same text, which
    // FormatProjectCaption then shows once.
    const auto DataSet = DataOpenSQL(
        QStringLiteral("select p.projectnumber,p.projectname,c.clientname,c.clientid,"
                       "pp.projectname as mainprojectname  from projects p, projects pp,clients c "
                       " where p.project_nr = ? and (c.client_nr = p.client_nr)"
                       " and (p.parent_project_nr = pp.project_nr)"),
        {ProjectNr});
    QString ClientName, MainProjectName, ProjectName, ProjectNumber;
    int ClientId = 0;
    if (DataSet && !DataSet->IsEmpty()) {
        // Every text is trimmed here, so padding in the fields cannot make equal main and project
        // names look different later.
        auto Text = [&DataSet](const char* Name) {
            return Trim(DataSet->FieldByName(QString::fromLatin1(Name))->AsString());
        };
        ClientName = Text("clientname");
        MainProjectName = Text("mainprojectname");
        ProjectName = Text("projectname");
        ProjectNumber = Text("projectnumber");
        ClientId = DataSet->FieldByName(QStringLiteral("clientid"))->AsInteger();
    }
    QString Result;
    // Without a row all parts are still empty and the caption comes out empty as well. The With
    // flags work by passing an empty string, which the formatter skips.
    FormatProjectCaption(WithClient ? ClientName : QString(), MainProjectName, ProjectName, Result, ClientId,
                         WithNumber ? ProjectNumber : QString());
    return Result;
}

void FormatProjectCaption(const QString& ClientName, const QString& MainProjectName,
                          const QString& ProjectName, QString& Text, int ClientId,
                          const QString& ProjectNumber)
{
    // Client "Muster" with id 12, main project "Haus", project "Dach" and number "7" give "[12]
    // Muster » Haus » [7] Dach".
    static const QString Arrow = QStringLiteral(" » ");
    Text.clear();
    if (!ClientName.isEmpty()) {
        // An id of 0 counts as no id. The id appears only together with a client name, so ClientId
        // has no effect when ClientName is empty.
        if (ClientId != 0)
            Text = u'[' + QString::number(ClientId) + QStringLiteral("] ");
        Text += ClientName;
        if (!MainProjectName.isEmpty() || !ProjectName.isEmpty())
            Text += Arrow;
    }
    // A main project with the same name as the project is left out, so the name does not appear
    // twice.
    if (!MainProjectName.isEmpty() && MainProjectName != ProjectName)
        Text += MainProjectName + Arrow;
    if (!ProjectNumber.isEmpty())
        Text += u'[' + ProjectNumber + QStringLiteral("] ");
    Text += ProjectName;
}

QString GetClientCaption(const QString& ClientNr, bool WithId)
{
    if (!IsGUID(ClientNr))
        return QString();
    const auto DataSet =
        DataOpenSQL(QStringLiteral("select c.clientname,c.clientid from clients c where c.client_nr = ?"),
                    {ClientNr});
    if (!DataSet || DataSet->IsEmpty())
        return QString();
    const QString Name = Trim(DataSet->FieldByName(QStringLiteral("clientname"))->AsString());
    // A client without a name gives an empty caption, even when WithId is set and an id exists.
    if (Name.isEmpty())
        return QString();
    const int Id = DataSet->FieldByName(QStringLiteral("clientid"))->AsInteger();
    return (WithId && Id != 0 ? u'[' + QString::number(Id) + QStringLiteral("] ") : QString()) + Name;
}

QString GetFavoriteHotkeyText(int Index)
{
    const int Modifier = KLFuncsSession.HotKeyModifier ? KLFuncsSession.HotKeyModifier() : 0;
    // Character code 48 is "0", so Index 1 gives "0" and Index 10 gives "9". The range is not
    // checked; callers have to stay within 1..10 to get a digit.
    return GetHotkeyModifierText(Modifier) + u'+' + QChar(char16_t(Index + 47));
}

void ShowReadProgress(const QString& Caption, int Position, int MaxCount, QString& Text, int Step,
                      int PanelIndex, QStatusBar* StatusBar, TdzKLReadProgress State)
{
    const QString Reading = TrText(QT_TRANSLATE_NOOP("KLFuncs", "Lese %s ..."));
    switch (State) {
    case rpStart:
        Text = Format(Reading, Caption);
        break;
    case rpFinished:
        Text.clear();
        break;
    case rpProgress:
        // Step < 1 is tested first, which also keeps the modulo from dividing by zero. With Step
        // 50 and MaxCount 120 the text changes at 50, 100 and 120; in between, Text keeps what the
        // caller passed in.
        if (Step < 1 || Position % Step == 0 || Position == MaxCount) {
            Text = Format(Reading, Format(QStringLiteral("%s %d / %d"), Caption, Position, MaxCount)) + u' ';
            // The hint about ESC appears only for lists of at least one full step; a Step below 1
            // never shows it.
            if (Step >= 1 && MaxCount >= Step)
                Text += TrText(QT_TRANSLATE_NOOP("KLFuncs", "ESC für Abbruch ..."));
        }
        break;
    }
    // An empty text is let through only at the end, where it clears what the progress left in the
    // bar.
    if (!StatusBar || (Text.isEmpty() && State != rpFinished))
        return;
    // Only direct children count, so labels nested inside other widgets of the bar do not shift
    // PanelIndex.
    const QList<QLabel*> Panels = StatusBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    if (PanelIndex >= 0 && PanelIndex < Panels.size()) {
        Panels[PanelIndex]->setText(Text);
        // repaint draws at once. update would wait for the event loop, which does not run while a
        // caller is busy reading in a loop.
        Panels[PanelIndex]->repaint();
    } else {
        StatusBar->showMessage(Text);
    }
    StatusBar->repaint();
}

void GetNewTodoInfoText(const QString& ProjectNr, const QString& UserNr, const QString& CategoryNr,
                        QString& Text, TKLPriority Priority)
{
    auto Line = [&Text](const char* Label, const QString& Value) {
        Text += QStringLiteral("\r\n  ") + TrText(Label) + u' ' + Value;
    };
    // This assignment discards the previous content of Text; the calls of Line below only append.
    Text = TrText(QT_TRANSLATE_NOOP("KLFuncs", "Aufgabe hinzufügen:"));
    // NumberedGUID(1) is treated like an empty key: the task belongs to no project.
    if (!ProjectNr.isEmpty() && ProjectNr != NumberedGUID(1))
        Line(QT_TRANSLATE_NOOP("KLFuncs", "Projekt:"), GetProjectCaption(ProjectNr, true, true));
    else
        Line(QT_TRANSLATE_NOOP("KLFuncs", "Projekt:"), TrText(QT_TRANSLATE_NOOP("KLFuncs", "< ohne Projekt >")));
    // The name is given only when the task is for somebody other than the session's user. With no
    // session user, any non-empty UserNr counts as somebody else.
    if (!UserNr.isEmpty() && UserNr.compare(SessionUserNr(), Qt::CaseInsensitive) != 0)
        Line(QT_TRANSLATE_NOOP("KLFuncs", "Name:"), GetUserCaption(UserNr, false));
    if (IsGUID(CategoryNr))
        Line(QT_TRANSLATE_NOOP("KLFuncs", "Kategorie:"),
             OpenSQLFieldValue(QStringLiteral("select categoryname from todocategory where todocategory_nr = ? "),
                               QStringLiteral("categoryname"), QString(), true, nullptr, {CategoryNr})
                 .toString());
    Line(QT_TRANSLATE_NOOP("KLFuncs", "Priorität:"), GetPriorityText(Priority));
}

int DateTimeToMinutes(TDateTime Value)
{
    const double Days = std::trunc(Value);
    int Hour = 0, Min = 0, Sec = 0, MSec = 0;
    DecodeTime(Value, Hour, Min, Sec, MSec);
    // Summed as double, so a large day count cannot overflow int before the range check. A value
    // of 1.5 gives 1 * 1440 + 12 * 60 = 2160; seconds are dropped, not rounded.
    const double Minutes = Days * 1440.0 + Hour * 60.0 + Min;
    if (Minutes > std::numeric_limits<int>::max() || Minutes < std::numeric_limits<int>::min())
        throw ERangeError(QStringLiteral("Bereichsüberschreitung"));
    return int(Minutes);
}

QString FormatMinutes(int Minutes)
{
    return MinutesToHoursText(Minutes, KLFuncsSession.TimesDecimal && KLFuncsSession.TimesDecimal());
}

QString FormatDurationWithUnit(int Minutes, bool Short)
{
    const QString Sign = Minutes < 0 ? QStringLiteral("-") : QString();
    // Widened before abs, because the smallest int has no positive counterpart in int.
    const qint64 Amount = std::abs(qint64(Minutes));
    if (Amount < 60)
        return Sign + Format(QStringLiteral("%d"), Amount) + u' '
               + (Short ? TrText(QT_TRANSLATE_NOOP("KLFuncs", "min.")) : TrText(QT_TRANSLATE_NOOP("KLFuncs", "Minuten")));
    QString Hours = Format(QStringLiteral("%.2f"), double(Amount) / 60.0);
    // Only full hours lose their decimals: with a comma as separator, 120 minutes turn from "2,00"
    // into "2", while 90 stay "1,50".
    Hours.remove(QString(FormatSettings.DecimalSeparator) + QStringLiteral("00"));
    return Sign + Hours + u' '
           + (Short ? TrText(QT_TRANSLATE_NOOP("KLFuncs", "h")) : TrText(QT_TRANSLATE_NOOP("KLFuncs", "Stunden")));
}

bool CheckSecurityLevel(const QString& Guid, int ObjectKind, bool ShowMessage)
{
    Q_UNUSED(Guid);
    Q_UNUSED(ObjectKind);
    Q_UNUSED(ShowMessage);
    return true;
}

QString CleanFileName(const QString& Text)
{
    QString Result = Text;
    // Each character becomes one blank and Trim then clears the ends, so "a:b?" gives "a b".
    for (const QChar C : {u':', u'\\', u'*', u'?'})
        Result.replace(C, u' ');
    return Trim(Result);
}

bool TextInList(const QString& List, const QString& Value)
{
    // Tokens are numbered from 1. Whole entries are compared, so "10" is not found in "100;200".
    const int Count = TokenCount(List, u';');
    for (int I = 1; I <= Count; ++I)
        if (ExtractToken(I, List, u';').compare(Value, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ShowHintFrames(bool Visible)
{
    // There is no active window while another program has the focus; the call then does nothing.
    QWidget* Form = QApplication::activeWindow();
    if (!Form)
        return;
    if (ShowInfoFramesHook)
        ShowInfoFramesHook(Form, Visible);
    // setChecked emits toggled when the state really changes, so slots connected to the box run
    // here, after the hook.
    for (QCheckBox* Box : Form->findChildren<QCheckBox*>(QStringLiteral("chkbxUseHinweise")))
        Box->setChecked(Visible);
}

} // namespace kl
