#pragma once

// The layout of the ranking database "Ranking.vdb". Plain C++ without Qt: the template generator
// that the build runs includes it too.
namespace RankingSchema {

inline constexpr int Version = 1;

// One row per day score total of an engine and result URL, kept by every save so score charts over
// a year read a few rows per day instead of whole day tables. Totals equal sums over the day table.
inline constexpr const char* ScoreSummaryTable = "CREATE TABLE IF NOT EXISTS DayScore (\n"
                                                 "RankingDate INTEGER NOT NULL,\n"
                                                 "Engine VarChar(50) COLLATE NOCASE NOT NULL,\n"
                                                 "URL VarChar(300) COLLATE NOCASE NOT NULL,\n"
                                                 "Score INTEGER NOT NULL,\n"
                                                 "PRIMARY KEY (RankingDate, Engine, URL)) WITHOUT ROWID";

// The template: the list of lookup days and the score summary. Day tables are made per day.
inline constexpr const char* TemplateScript = "CREATE TABLE History (\n"
                                              "RankingDate INTEGER NOT NULL PRIMARY KEY,\n"
                                              "TableName VarChar(20) COLLATE NOCASE NOT NULL);\n";

} // namespace RankingSchema
