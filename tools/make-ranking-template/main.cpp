// Writes the empty ranking database template to the path given as the only argument.
#include "projects/RankingSchema.h"

#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <string>

namespace {
// Runs one SQL batch; on failure it prints SQLite's message, or the handle's last error when none
// came back, then frees that message.
bool run(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "make-ranking-template: %s\n", message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-ranking-template <output file>\n");
        return 2;
    }
    const std::filesystem::path target = argv[1];
    // The database is built in "<target>.tmp" and only renamed onto the target once complete; a
    // leftover from an earlier run is removed first.
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    std::error_code ignored;
    std::filesystem::create_directories(target.parent_path(), ignored);
    std::filesystem::remove(temporary, ignored);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "make-ranking-template: cannot create %s\n", temporary.c_str());
        // A failed open can still leave a handle, so it is closed here.
        sqlite3_close(db);
        return 1;
    }
    // All steps share one transaction and && stops at the first failure, so COMMIT runs only after
    // every earlier step succeeded.
    bool ok = run(db, "BEGIN") && run(db, RankingSchema::TemplateScript) &&
              run(db, std::string(RankingSchema::ScoreSummaryTable) + ";") &&
              run(db, "PRAGMA user_version = " + std::to_string(RankingSchema::Version)) && run(db, "COMMIT");
    // The database is closed even after a failed step, and a failed close fails the run.
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    if (ok) {
        std::error_code error;
        std::filesystem::rename(temporary, target, error); // whole file or nothing
        ok = !error;
    }
    if (!ok) {
        // On any failure the temporary file goes and the target stays as it was.
        std::filesystem::remove(temporary, ignored);
        return 1;
    }
    return 0;
}
