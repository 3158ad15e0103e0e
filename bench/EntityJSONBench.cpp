// 10,000 time stamps from a dataset to JSON and back into a dataset, twice:
// through the entity (ReadFromDataset, ToJSONString, FromJSONString,
// WriteToDataset), and moved field by field through QJsonObject and
// QJsonDocument (plain values, no Text64). Prints both times and their
// ratio; the entity path should take at most 4 times as long.
//
//   kl_entityjson_bench [rows] [rounds]

#include "core/KLClassesNEW.h"

#include "ado/DB.h"
#include "base/dzNumbers.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kl;

namespace {

// Times the same round trip twice over one in-memory source of generated rows. The Columns table
// drives Define, which gives the source and both destinations one layout, and Fill appends its
// values by position in that layout. EntityRound and QJsonRound each rewind the shared source with
// First, so they can take turns on it. Each opens its own destination before its clock starts, so
// the setup is not counted.
struct Column {
    const char* Name;
    TFieldType Type;
};
// The order is binding: AppendRecord in Fill passes 17 values by position, one per entry here. A
// column added, removed or moved needs the same change there.
const Column Columns[] = {
    {"times_nr", ftWideString}, {"itemdate", ftDateTime}, {"fromtime", ftDateTime}, {"tilltime", ftDateTime},
    {"minutesneeded", ftInteger}, {"state", ftInteger}, {"manualentry", ftBoolean}, {"comment", ftWideMemo},
    {"project_nr", ftWideString}, {"user_nr", ftWideString}, {"todo_nr", ftWideString},
    {"TillTimeBeforeRounding", ftDateTime}, {"fulltimestampmode", ftInteger}, {"creator_nr", ftWideString},
    {"lastchange", ftDateTime}, {"LastChangeBy_Nr", ftWideString}, {"storniert", ftDateTime},
};

void Define(TDataSet& DS)
{
    for (const Column& C : Columns)
        DS.AddFieldDef(QLatin1String(C.Name), C.Type, C.Type == ftWideString ? 38 : 0);
}

void Fill(TDataSet& DS, int Rows)
{
    Define(DS);
    const QString Project = NewGUIDString(), User = NewGUIDString();
    for (int I = 0; I < Rows; ++I) {
        // Dates are day numbers with the time of day as the fraction, repeating after 300 rows.
        // Row 8 gives day 46008, start 46008.34, end 46008.5 (noon) and 68 minutes. The start
        // fraction is at most 0.39, so it stays before the end.
        const double Day = 46000 + I % 300;
        DS.AppendRecord({NewGUIDString(), Day, Day + 0.33 + (I % 7) / 100.0, Day + 0.5, 60 + I % 120, 0, I % 2 == 0,
                         QStringLiteral("Besprechung mit Müller, Punkt %1").arg(I), Project, User, QVariant(),
                         Day + 0.5, 0, User, Day + 0.6, User, QVariant()});
    }
}

double EntityRound(TDataSet& Source)
{
    TDataSet Dest;
    Define(Dest);
    Dest.Open();
    const auto T0 = std::chrono::steady_clock::now();
    // From is reloaded for each row, while To is built anew inside the loop, so no value of the
    // row before can remain in it.
    TKLObjectTimestamp From;
    for (Source.First(); !Source.Eof(); Source.Next()) {
        From.ReadFromDataset(&Source, 0, false);
        TKLObjectTimestamp To;
        To.FromJSONString(From.ToJSONString());
        Dest.Append();
        To.WriteToDataset(&Dest, 0, false);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
}

double QJsonRound(TDataSet& Source)
{
    TDataSet Dest;
    Define(Dest);
    Dest.Open();
    // One count and one index serve both datasets, because Define laid out both.
    const int N = Source.FieldCount();
    const auto T0 = std::chrono::steady_clock::now();
    for (Source.First(); !Source.Eof(); Source.Next()) {
        QJsonObject O;
        for (int I = 0; I < N; ++I) {
            const TField* F = Source.Fields(I);
            switch (F->DataType()) {
            case ftInteger: O.insert(F->FieldName(), F->AsInteger()); break;
            // Booleans travel as 1 or 0 and are read back below as "not 0".
            case ftBoolean: O.insert(F->FieldName(), F->AsBoolean() ? 1 : 0); break;
            case ftDateTime: O.insert(F->FieldName(), F->AsDateTime()); break;
            default: O.insert(F->FieldName(), F->AsString()); break;
            }
        }
        // Goes through the compact text and parses it again, so writing and reading JSON are both
        // in the measured time.
        const QJsonObject Back = QJsonDocument::fromJson(QJsonDocument(O).toJson(QJsonDocument::Compact)).object();
        Dest.Append();
        for (int I = 0; I < N; ++I) {
            TField* F = Dest.Fields(I);
            const QJsonValue V = Back.value(F->FieldName());
            switch (F->DataType()) {
            case ftInteger: F->SetAsInteger(V.toInt()); break;
            case ftBoolean: F->SetAsBoolean(V.toInt() != 0); break;
            case ftDateTime:
                // 0 stands for "no date". A missing key or a value that is no number also gives 0
                // here and leaves the field null.
                if (V.toDouble() == 0)
                    F->Clear();
                else
                    F->SetAsDateTime(V.toDouble());
                break;
            default: F->SetAsString(V.toString()); break;
            }
        }
        Dest.Post();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    // atoi gives 0 for text that is no number; max raises that to 1, so there is at least one row.
    const int Rows = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int Rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    TDataSet Source;
    Fill(Source, Rows);
    // Start values in seconds, far above a real round, so the first round replaces them.
    double BestEntity = 1e9, BestJson = 1e9;
    for (int R = 0; R < Rounds; ++R) {
        BestEntity = std::min(BestEntity, EntityRound(Source));
        BestJson = std::min(BestJson, QJsonRound(Source));
    }
    std::printf("%d time stamps, best of %d: entity %.1f ms, QJsonDocument field by field %.1f ms, ratio %.2f "
                "(target <= 4)\n",
                Rows, Rounds, BestEntity * 1000, BestJson * 1000, BestEntity / BestJson);
    // The ratio is only printed; it does not affect the exit code.
    return 0;
}
