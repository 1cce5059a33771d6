// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "app/Error.h"
#include "data/InitString.h"

using ostrivan::Error;
using ostrivan::data::InitString;

namespace {

// Runs the initstring parser over two tables, one of texts it must accept and one of texts it must
// refuse. An accepted text comes with a keyword and the value expected under it, a refused one
// with a fragment its error must contain. Refused texts also share a check that a made-up secret
// placed in them does not reach the message.
struct Good {
    const char* text;
    const char* keyword;
    const char* expected;
};

class InitStringGood : public ::testing::TestWithParam<Good> {};

TEST_P(InitStringGood, GivesTheValue) {
    const Good& c = GetParam();
    const InitString init = InitString::parse(QString::fromUtf8(c.text));
    // Ends the test here when the keyword is missing, so that an absent keyword cannot pass for
    // the empty value that the "Password=" row expects.
    ASSERT_TRUE(init.contains(QString::fromUtf8(c.keyword))) << c.text;
    EXPECT_EQ(init.value(QString::fromUtf8(c.keyword)).toStdString(), c.expected) << c.text;
}

// In "a===b" the first two signs stand for one "=" in the keyword and the third separates, which
// gives keyword "a=" and value "b". After the separator, further signs belong to the value, as in
// "DSN=x".
INSTANTIATE_TEST_SUITE_P(
    Rules, InitStringGood,
    ::testing::Values(Good{"Provider=SQLOLEDB.1;Password=abc;User ID=sa", "User ID", "sa"},
                      Good{"Provider=SQLOLEDB.1;Password=abc;User ID=sa", "password", "abc"},  // keyword case
                      Good{"Password=\"a;b\"\"c\";User ID=sa", "Password", "a;b\"c"},  // double quotes
                      Good{"Password='x''y;z';User ID=sa", "Password", "x'y;z"},       // single quotes
                      Good{"Password='say \"hi\"'", "Password", "say \"hi\""},         // other quote inside
                      Good{"Weird==Key=v", "Weird=Key", "v"},                          // "==" in a keyword
                      Good{"a===b", "a=", "b"}, Good{"User ID=a;user id=b", "User ID", "b"},  // last wins
                      Good{"Provider=SQLite;PROVIDER=MSDASQL", "Provider", "SQLite"},  // first Provider wins
                      Good{"  Data Source =  srv  ; x=1", "Data Source", "srv"},       // blanks trimmed
                      Good{"Password=\" padded \"", "Password", " padded "},  // blanks kept in quotes
                      Good{";;Provider=x;;", "Provider", "x"},                // empty pairs
                      Good{"Extended Properties=DSN=x", "Extended Properties", "DSN=x"},  // '=' in a value
                      Good{"Extended Properties=\"DSN=x;UID=u\"", "Extended Properties", "DSN=x;UID=u"},
                      Good{"Initial Catalog=维修库;Data Source=本机", "Initial Catalog", "维修库"},
                      Good{"Persist Security Info=False;Password=", "Password", ""}));

// The fragment is a keyword or a piece of the Chinese message, such as 等号 (equals sign) or 引号
// (quotation marks).
struct Bad {
    const char* text;
    const char* mentions;  // the keyword the error names
};

class InitStringBad : public ::testing::TestWithParam<Bad> {};

TEST_P(InitStringBad, NamesTheKeywordButNeverTheValue) {
    const Bad& c = GetParam();
    try {
        InitString::parse(QString::fromUtf8(c.text));
        FAIL() << "accepted: " << c.text;
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mentions))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("Zq9Geheim"))) << e.what();
    }
}

// In "Password=Pg;Zq9Geheim" the semicolon ends the value at "Pg" and leaves the rest as an item
// without "=", so the message must speak of quotes and not repeat that item. "Password Zq9Geheim"
// can be reported by its keyword, but "Passwort" is not one the parser knows, so only the item's
// position, counted from 1, and the keyword before it are given.
INSTANTIATE_TEST_SUITE_P(
    Malformed, InitStringBad,
    ::testing::Values(Bad{"Provider=SQLite;Password", "Password"}, Bad{"Provider=SQLite;=Zq9Geheim", "等号"},
                      Bad{"Password=\"Zq9Geheim;User ID=sa", "Password"},
                      Bad{"Password='Zq9Geheim'x;User ID=sa", "Password"},
                      // A password holding ';' written without quotes.
                      Bad{"User ID=sa;Password=Pg;Zq9Geheim;Data Source=h", "引号"},
                      Bad{"PWD=Pg;Zq9Geheim", "引号"},
                      // A password written without its "=": only the keyword is named.
                      Bad{"Provider=SQLite;User ID=maint;Password Zq9Geheim", "关键字 Password 后面"},
                      Bad{"Provider=SQLite;pwd  Zq9Geheim;Data Source=x", "关键字 PWD 后面"},
                      Bad{"Provider=SQLite;Data Source=x;Zq9Geheim", "第 3 项(Data Source 之后)"},
                      Bad{"Zq9Geheim;Provider=SQLite", "第 1 项缺少"},
                      Bad{"Provider=SQLite;Passwort Zq9Geheim", "第 2 项(Provider 之后)"}));

}  // namespace
