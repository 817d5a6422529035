// The record store's pure rules: serial number forms, ids and their draw,
// --db values, CSV quoting, times and the words of errors.
#include <chrono>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "records/csv_writer.h"
#include "records/identity_rules.h"
#include "records/records_strings.h"
#include "records/store_url.h"
#include "records/utc_time.h"

namespace records {
namespace {

TEST(IdentityRules, SerialFormsAreDayAndCountModulo) {
  const LocalDate day{2026, 12, 9};
  EXPECT_EQ(FormatSerial(day, 1, SerialForm::Narrow), "26120901");
  EXPECT_EQ(FormatSerial(day, 199, SerialForm::Narrow), "26120999");
  EXPECT_EQ(FormatSerial(day, 200, SerialForm::Narrow), "26120900");
  EXPECT_EQ(FormatSerial(day, 12345, SerialForm::Wide), "2612092345");
  EXPECT_EQ(FormatSerial(LocalDate{2030, 1, 2}, 7, SerialForm::Wide), "3001020007");
  EXPECT_EQ(FormatSerial(day, 5, SerialForm::Narrow).size(), SerialLength(SerialForm::Narrow));
  EXPECT_EQ(FormatSerial(day, 5, SerialForm::Wide).size(), SerialLength(SerialForm::Wide));
  EXPECT_EQ(SerialsPerDay(SerialForm::Narrow), 100);
  EXPECT_EQ(SerialsPerDay(SerialForm::Wide), 10'000);
}

TEST(IdentityRules, DayRangeHoldsExactlyTheDaysNumbers) {
  const LocalDate day{2026, 12, 9};
  EXPECT_EQ(DayPrefix(day), "261209");
  const std::string upper = DayUpper(day);
  EXPECT_LT(std::string("26120999"), upper);
  EXPECT_LT(std::string("2612099999"), upper);
  EXPECT_GE(std::string("26121000"), upper);
  EXPECT_EQ(SerialSuffix("26120942", day, SerialForm::Narrow), 42);
  EXPECT_EQ(SerialSuffix("2612090042", day, SerialForm::Wide), 42);
  EXPECT_FALSE(SerialSuffix("2612090042", day, SerialForm::Narrow));
  EXPECT_FALSE(SerialSuffix("26121042", day, SerialForm::Narrow));
  EXPECT_FALSE(SerialSuffix("2612094x", day, SerialForm::Narrow));
}

TEST(IdentityRules, NextFreeCountSkipsTakenAndReportsAFullDay) {
  EXPECT_EQ(NextFreeCount(7, SerialForm::Narrow, {}), 7);
  EXPECT_EQ(NextFreeCount(7, SerialForm::Narrow, {7, 8, 10}), 9);
  // The count wraps with the modulo: 198 and 199 are suffixes 98 and 99, 200 is 00.
  EXPECT_EQ(NextFreeCount(198, SerialForm::Narrow, {98, 99}), 200);
  std::set<std::int64_t> all;
  for (std::int64_t i = 0; i < 100; ++i) all.insert(i);
  EXPECT_FALSE(NextFreeCount(1, SerialForm::Narrow, all));
  all.erase(55);
  EXPECT_EQ(NextFreeCount(1, SerialForm::Narrow, all), 55);
  // The same 100 suffixes taken leave the wide form room from 100 on.
  all.insert(55);
  EXPECT_EQ(NextFreeCount(1, SerialForm::Wide, all), 100);
  EXPECT_EQ(NextFreeCount(10'099, SerialForm::Wide, all), 10'100);
}

TEST(IdentityRules, IdFormatsAndChecks) {
  EXPECT_EQ(FormatLocalId(0), "Z00000000");
  EXPECT_EQ(FormatLocalId(99'999'999), "Z99999999");
  EXPECT_EQ(FormatLogin(1234), "Z00001234:demo");
  EXPECT_TRUE(ValidLocalId("Z01234567"));
  EXPECT_FALSE(ValidLocalId("Z0123456"));
  EXPECT_FALSE(ValidLocalId("Y01234567"));
  EXPECT_TRUE(ValidLogin("Z01234567:demo"));
  EXPECT_FALSE(ValidLogin("Z01234567:dem0"));
  EXPECT_TRUE(ValidDate({2028, 2, 29}));
  EXPECT_FALSE(ValidDate({2026, 2, 29}));
  EXPECT_FALSE(ValidDate({2026, 13, 1}));
  EXPECT_FALSE(ValidDate({2026, 4, 31}));
}

// A generator of 32,768 values would repeat about 1,500 times in 10,000 draws
// and never go above 32,767.
TEST(IdentityRules, DrawCoversAllHundredMillionValues) {
  IdDraw draw;
  std::set<std::int64_t> seen;
  std::int64_t highest = 0;
  for (int i = 0; i < 10'000; ++i) {
    const std::int64_t v = draw.Next();
    ASSERT_GE(v, 0);
    ASSERT_LT(v, kIdValues);
    seen.insert(v);
    highest = std::max(highest, v);
  }
  EXPECT_GE(seen.size(), 9'990u);
  EXPECT_GT(highest, 90'000'000);
  // Two draws (two stores, two processes) do not start alike.
  IdDraw a;
  IdDraw b;
  EXPECT_NE(std::vector<std::int64_t>({a.Next(), a.Next(), a.Next()}),
            std::vector<std::int64_t>({b.Next(), b.Next(), b.Next()}));
}

TEST(StoreUrl, ValuesNameTheBackend) {
  const std::string fallback = "/home/op/.local/share/brevan-torvik/records.sqlite3";
  EXPECT_EQ(ParseStoreUrl("none", fallback).kind, StoreKind::None);
  StoreUrl url = ParseStoreUrl("", fallback);
  EXPECT_EQ(url.kind, StoreKind::Sqlite);
  EXPECT_EQ(url.target, fallback);
  url = ParseStoreUrl("/srv/line/records.db", fallback);
  EXPECT_EQ(url.kind, StoreKind::Sqlite);
  EXPECT_EQ(url.target, "/srv/line/records.db");
  EXPECT_EQ(ParseStoreUrl("sqlite:rel/records.db", fallback).target, "rel/records.db");
  EXPECT_EQ(ParseStoreUrl("sqlite:///abs/records.db", fallback).target, "/abs/records.db");
  url = ParseStoreUrl("postgresql://line:s3cret@db.local:5433/records?sslmode=require", fallback);
  EXPECT_EQ(url.kind, StoreKind::Postgres);
  EXPECT_EQ(url.target, "postgresql://line:s3cret@db.local:5433/records?sslmode=require");
  EXPECT_EQ(url.display, "postgresql://line@db.local:5433/records?sslmode=require");
  EXPECT_EQ(ParseStoreUrl("postgres://db/records", fallback).kind, StoreKind::Postgres);
}

TEST(StoreUrl, PasswordsNeverReachTheDisplay) {
  EXPECT_EQ(RedactUrl("postgresql://u:p@h/db"), "postgresql://u@h/db");
  EXPECT_EQ(RedactUrl("postgresql://u:p%40x@h:1"), "postgresql://u@h:1");
  EXPECT_EQ(RedactUrl("postgresql://h/db?password=p&sslmode=disable"), "postgresql://h/db?sslmode=disable");
  EXPECT_EQ(RedactUrl("postgresql://h/db?user=u&password=p"), "postgresql://h/db?user=u");
  EXPECT_EQ(RedactUrl("postgresql://u@h/db"), "postgresql://u@h/db");
  EXPECT_EQ(RedactUrl("postgresql:///db?host=/run/pg"), "postgresql:///db?host=/run/pg");
}

TEST(StoreUrl, DefaultPathFollowsXdgThenHome) {
  EXPECT_EQ(DefaultStorePath("/data", "/home/op"), "/data/brevan-torvik/records.sqlite3");
  EXPECT_EQ(DefaultStorePath(nullptr, "/home/op"), "/home/op/.local/share/brevan-torvik/records.sqlite3");
  // A relative XDG_DATA_HOME is to be ignored.
  EXPECT_EQ(DefaultStorePath("rel", "/home/op"), "/home/op/.local/share/brevan-torvik/records.sqlite3");
  EXPECT_EQ(DefaultStorePath(nullptr, nullptr), "");
}

TEST(CsvWriter, QuotesAsRfc4180) {
  std::ostringstream out;
  CsvWriter csv(out);
  csv.Field("plain");
  csv.Field("a,b");
  csv.Field("say \"hi\"");
  csv.Field("two\nlines");
  csv.Field(std::string_view{});
  csv.Field(std::int64_t{-42});
  csv.EndRow();
  csv.Field("next");
  csv.EndRow();
  EXPECT_EQ(out.str(), "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",,-42\r\nnext\r\n");
}

TEST(UtcTime, IsoTextInUtc) {
  using namespace std::chrono;
  const sys_days day = year{2026} / December / 9;
  EXPECT_EQ(FormatUtc(day + hours{21} + minutes{5} + seconds{7} + milliseconds{900}), "2026-12-09T21:05:07Z");
  EXPECT_EQ(FormatUtc(sys_days{year{2027} / January / 1}), "2027-01-01T00:00:00Z");
  EXPECT_EQ(UtcNow().size(), 20u);
  EXPECT_TRUE(ValidUtc(UtcNow()));
  EXPECT_TRUE(ValidUtc("2028-02-29T23:59:59Z"));
  EXPECT_FALSE(ValidUtc("2027-02-29T12:00:00Z"));
  EXPECT_FALSE(ValidUtc("2026-12-09T24:00:00Z"));
  EXPECT_FALSE(ValidUtc("2026-12-09T21:60:00Z"));
  EXPECT_FALSE(ValidUtc("2026-12-09T21:05:00"));
  EXPECT_FALSE(ValidUtc("2026-12-09T21:05:00.5Z"));
  EXPECT_FALSE(ValidUtc("2026-12-09"));
  EXPECT_FALSE(ValidUtc(""));
}

TEST(RecordsStrings, EveryKindHasWordsInBothLanguages) {
  for (int k = static_cast<int>(ErrorKind::Unreachable); k <= static_cast<int>(ErrorKind::Other); ++k) {
    StoreError e = MakeError(static_cast<ErrorKind>(k), "/srv/records.sqlite3", "disk I/O error");
    e.value = "X-1";
    for (fw::UiLanguage language : {fw::UiLanguage::English, fw::UiLanguage::Chinese}) {
      const std::string text = Describe(e, language);
      EXPECT_FALSE(text.empty()) << k;
      EXPECT_EQ(text.find('%'), std::string::npos) << text;
      if (e.kind != ErrorKind::BadUrl) {
        EXPECT_NE(text.find("/srv/records.sqlite3"), std::string::npos) << text;
      }
    }
  }
}

TEST(RecordsStrings, RefusalsNameTheHolderAndTheCause) {
  StoreError taken = MakeError(ErrorKind::ValueTaken, "postgresql://line@db/records");
  taken.field = IdField::LocalId;
  taken.value = "Z00000042";
  taken.holder = Holder{"26120903", "BRD-7", "station-2"};
  EXPECT_EQ(Describe(taken, fw::UiLanguage::English),
            "The record store postgresql://line@db/records already holds the local id Z00000042: board with serial "
            "number 26120903 (label \"BRD-7\", station station-2).");
  EXPECT_NE(Describe(taken, fw::UiLanguage::Chinese).find("本地编号 Z00000042"), std::string::npos);

  StoreError full = MakeError(ErrorKind::DayFull, "/r.db");
  full.field = IdField::NarrowForm;
  full.value = "261209";
  EXPECT_NE(Describe(full, fw::UiLanguage::English).find("all 100 serial numbers of 261209 in the narrow form"),
            std::string::npos);
  full.field = IdField::WideForm;
  EXPECT_NE(Describe(full, fw::UiLanguage::English).find("10000"), std::string::npos);

  StoreError down = MakeError(ErrorKind::Unreachable, "postgresql://line@db/records", "Connection refused");
  EXPECT_EQ(Describe(down, fw::UiLanguage::English),
            "The record store postgresql://line@db/records cannot be reached: Connection refused.");
  down.detail.clear();
  EXPECT_NE(Describe(down, fw::UiLanguage::Chinese).find("未给出原因"), std::string::npos);
}

}  // namespace
}  // namespace records
