// The high-score screen's table and the local score file behind it. One global table serves the
// local view (read from "qrnscores.hst" in the per-user folder before each local view and before
// a record is added) and the online view (the service's reply). Main thread only.
#pragma once

#include <string>

extern const char g_ScoresFileName[];
// Index of the first row shown; pages hold kScoreRowsPerPage rows.
extern int g_ScorePage;
constexpr int kScoreRowsPerPage = 7;

// The local file's full path (the score library opens it as written).
std::string LocalScoresPath();
// Refills the table from the local file. A file that cannot be read leaves the table empty,
// never holding the online rows last shown. False then.
bool ReloadLocalScores();
// The local table with the new record (an empty name is kept as "Unnamed"), cut to 100 rows
// and written back.
void StoreLocalRecord(const std::string& name, int score);

// How many rows the page starting at page shows of a table of count rows.
int ScoreRowsOnPage(int count, int page);

// One page of the table over the high-score form: rank, name and score of up to seven rows,
// alternating dark and light grey.
void DrawScoreTable();
// Takes the online reply once it has come: the table is refilled from it (a reply that is not
// XML leaves it as it was) and GF_ONLINE_PENDING is cleared. False while it has not come.
bool TakeOnlineScoreReply();
