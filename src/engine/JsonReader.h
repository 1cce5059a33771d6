/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace ostrivan::engine {

// Strict reading of a hand-edited JSON document: objects admit only the keys they know, values
// have one type and range, and every error names the document and the entry as a JSON path:
// "<kind> <source> 无效:<path> <what>", e.g. "报表布局 prjsend.layout 无效:$.bands[2].x 应为 ...".
// Paths are built by the caller ("$", "$.report", "$.bands[2]"); getters take the object's path
// and the key, and name "<path>.<key>".
class JsonReader {
public:
    JsonReader(QString kind, QString source) : kind_(std::move(kind)), source_(std::move(source)) {}

    const QString& kind() const { return kind_; }
    const QString& source() const { return source_; }

    [[noreturn]] void fail(const QString& path, const QString& what) const;

    // The document's root object; a parse error names the byte offset.
    QJsonObject parse(const QByteArray& json) const;

    static QString at(const QString& path, const QString& key) { return path + u'.' + key; }
    static QString at(const QString& path, qsizetype index) {
        return path + u'[' + QString::number(index) + u']';
    }

    // Every key of `o` must be one of `keys`.
    void allowOnly(const QJsonObject& o, const QString& path, const QStringList& keys) const;
    QJsonObject object(const QJsonValue& v, const QString& path) const;
    QJsonArray array(const QJsonValue& v, const QString& path) const;

    // Typed getters: a missing key gives `fallback`, or an error ("缺少") when required.
    QString string(const QJsonObject& o, const QString& key, const QString& path, bool required = false,
                   const QString& fallback = {}) const;
    // A required text that must not be empty.
    QString name(const QJsonObject& o, const QString& key, const QString& path) const;
    int integer(const QJsonObject& o, const QString& key, const QString& path, bool required, int fallback = 0,
                int min = 0, int max = 100000) const;
    double number(const QJsonObject& o, const QString& key, const QString& path, bool required,
                  double fallback, double min, double max, const QString& unit = {}) const;
    bool boolean(const QJsonObject& o, const QString& key, const QString& path, bool fallback) const;
    // One of the texts in `choices`; returns its index. A missing key gives `fallback`.
    int choice(const QJsonObject& o, const QString& key, const QString& path, const QStringList& choices,
               int fallback = 0) const;
    // An array of texts.
    QStringList strings(const QJsonObject& o, const QString& key, const QString& path) const;

private:
    QString kind_;
    QString source_;
};

}  // namespace ostrivan::engine
