/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace ostrivan {

// Every failure of the library is one of these; its text is what the user is shown. An error
// gathers where it happened as it travels up: the innermost layer says what is wrong, the layers
// above add the JSON path, the table and the document (a template, a layout) they were at, and
// message() puts them together:
//   "<document>:表“<table>”:<JSON path> <what>"           a template or layout while it runs
//   "<document> 无效:<JSON path> <what>"                   a document that cannot be read
//   "报表 <report> 的 <JSON path> <what>"                   the engine's report, in no document
// Each piece is kept once: the first one given wins (the innermost knows best), except that a
// document replaces the engine's report name, which only stood in for it.
class Error : public std::exception {
public:
    explicit Error(QString what) : what_(std::move(what)) { compose(); }

    // The fault itself, without where it happened.
    const QString& detail() const { return what_; }
    const QString& jsonPath() const { return path_; }
    const QString& table() const { return table_; }
    const QString& document() const { return document_; }

    // Where it happened; each returns the error, so that `throw Error(...).at(path)` and
    // `catch (Error& e) { e.inTable(name); throw; }` both read as they mean.
    Error& at(const QString& jsonPath);
    Error& inTable(const QString& name);
    // The same for a fault whose sentence names the table itself ("表“命令”要用的参数…"): it is
    // not named twice.
    Error& aboutTable(const QString& name);
    // A document the user edits, named as "<kind> <file>" ("报表模板 /x/prjsend.rpt"); `invalid`:
    // it could not be read. Names are quoted bounded (BoundedText.h).
    Error& inDocument(const QString& kind, const QString& name, bool invalid = false);
    // The engine's report by its name, when no document names it.
    Error& inReport(const QString& name);

    // The whole text.
    QString message() const { return QString::fromStdString(text_); }
    // The text as seen from inside the document, whose name heads it elsewhere: the table and
    // the fault, without the document and the JSON path (a check prints the path apart).
    QString messageInside() const;
    const char* what() const noexcept override { return text_.c_str(); }

private:
    void compose();

    QString what_;
    QString path_;
    QString table_;
    QString document_;  // "<kind> <name>"
    QString report_;
    bool invalid_ = false;
    bool tableSaid_ = false;  // the sentence names the table
    std::string text_;  // message() in UTF-8
};

}  // namespace ostrivan
