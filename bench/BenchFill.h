#pragma once
// The bulk data the recording benches work on: users, projects with their
// assignments and time stamps, with the totals the stamps give.
#include "support/TestDatabases.h"

#include "ado/ADODB.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace kl::bench {

// "yyyy-MM-dd hh:mm:ss", as both databases take a date-time literal.
QString SqlText(const QDateTime& T);
// Runs the prepared (or the given) statement; prints the error when it fails.
bool Exec(QSqlQuery& Q);
bool Exec(QSqlQuery& Q, const QString& SQL);

// The statement run bare: forward-only, every column of every row read;
// its seconds (-1 when it fails), Rows the rows read.
double BareRead(QSqlDatabase Db, const QString& SQL, const QVariantList& Params, int& Rows);

// Users.size() users (user 0 owns every project), ProjectCount projects
// (every fifth a main project, each assigned to user 0 and one other user)
// and Stamps stamps spread over the users, the projects and the last Days
// days; the totals of projects and assignments as the stamps give them.
bool Fill(QSqlDatabase Db, const QStringList& Users, QStringList& Projects, int ProjectCount, int Stamps,
          int Days = 365);

// A patched test database of Kind as the program's main connection, filled
// with 20 users, ProjectCount projects and Stamps stamps over the last Days days.
struct TBenchDatabase {
    std::unique_ptr<kl::test::TestDatabase> Db;
    std::unique_ptr<TADOConnection> Conn;
    QStringList Users;
    QStringList Projects;
};
bool OpenFilledDatabase(const char* Name, kl::test::TestDbKind Kind, int ProjectCount, int Stamps,
                        TBenchDatabase& Out, int Days = 365);

} // namespace kl::bench
