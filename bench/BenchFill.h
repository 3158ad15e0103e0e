#pragma once
// The bulk data the recording benches work on: users, projects with their
// assignments and time stamps, with the totals the stamps give.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace kl::bench {

// "yyyy-MM-dd hh:mm:ss", as both databases take a date-time literal.
QString SqlText(const QDateTime& T);
// Runs the prepared (or the given) statement; prints the error when it fails.
bool Exec(QSqlQuery& Q);
bool Exec(QSqlQuery& Q, const QString& SQL);

// Users.size() users (user 0 owns every project), ProjectCount projects
// (every fifth a main project, each assigned to user 0 and one other user)
// and Stamps stamps spread over the users, the projects and the last year;
// the totals of projects and assignments as the stamps give them.
bool Fill(QSqlDatabase Db, const QStringList& Users, QStringList& Projects, int ProjectCount, int Stamps);

} // namespace kl::bench
