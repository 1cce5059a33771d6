// SPDX-License-Identifier: Apache-2.0
#include "delivery/PdfDelivery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include "app/BoundedText.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "app/LocaleText.h"
#include "engine/Document.h"
#include "delivery/CupsConnection.h"
#include "delivery/LibCups.h"
#include "render/PdfWriter.h"

namespace ostrivan::delivery {

namespace {

QString millimetres(double value) {
    return QString::number(value, 'g', 6);
}

// What an existing target is when it is not a plain file; empty for a plain file or none.
QString specialFileKind(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return QStringLiteral("文件夹");
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("命名管道(FIFO)");
    if (S_ISCHR(st.st_mode)) return QStringLiteral("字符设备");
    if (S_ISBLK(st.st_mode)) return QStringLiteral("块设备");
    if (S_ISSOCK(st.st_mode)) return QStringLiteral("套接字");
    return QStringLiteral("特殊文件");
}

// The cause of a failed write in words a user acts on; Qt's own text for a full disk is "Unknown error".
QString writeFailure(int error, const QString& qtText) {
    switch (error) {
        case ENOSPC:
            return QStringLiteral("磁盘空间已满(设备上没有剩余空间)");
        case EDQUOT:
            return QStringLiteral("磁盘配额已用完");
        default:
            return error != 0 ? fromLocaleText(std::strerror(error)) : qtText;
    }
}

// The file beside the target that becomes the target once complete, opened for writing. QSaveFile
// follows links and renames its new file over whatever it finds there: a FIFO or a device would
// silently become a plain file (as root, the device node itself), so those are refused first.
std::unique_ptr<QSaveFile> openPdfFile(const QString& path) {
    const QFileInfo info(path);
    const QString shown = bounded(path);
    if (const QString kind = specialFileKind(path); !kind.isEmpty()) {
        if (info.isSymLink())
            throw Error(
                QStringLiteral("无法写入 PDF 文件 %1:它是符号链接,指向的 %2 是%3,不是普通文件(没有改动它)")
                    .arg(shown, bounded(info.canonicalFilePath()), kind));
        if (info.isDir()) throw Error(QStringLiteral("无法写入 PDF 文件 %1:这是一个文件夹").arg(shown));
        throw Error(QStringLiteral("无法写入 PDF 文件 %1:它是%2,不是普通文件(没有改动它)").arg(shown, kind));
    }
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw Error(QStringLiteral("无法写入 PDF 文件 %1:文件夹 %2 不存在").arg(shown, bounded(folder)));
    auto file = std::make_unique<QSaveFile>(path);
    // Unbuffered, so a failed write is seen at the write with its cause, not later as "Unknown error".
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("无法写入 PDF 文件 %1:%2").arg(shown, file->errorString()));
    return file;
}

// Writes all of `size` bytes; the cause of a failure, empty when they are written.
QString writeAll(QFileDevice& file, const char* data, qsizetype size) {
    for (qsizetype at = 0; at < size;) {
        errno = 0;
        const qint64 written = file.write(data + at, size - at);
        if (written <= 0) return writeFailure(errno, file.errorString());
        at += written;
    }
    return {};
}

void commitPdfFile(QSaveFile& file, const QString& path) {
    // QSaveFile syncs before it renames but ignores a failed sync: a file whose pages may never
    // reach the disk would replace the earlier one as if it were complete.
    if (::fsync(file.handle()) != 0) {
        const int error = errno;
        file.cancelWriting();
        throw Error(QStringLiteral("无法写入 PDF 文件 %1:%2").arg(bounded(path), writeFailure(error, QString())));
    }
    errno = 0;
    if (!file.commit())
        throw Error(QStringLiteral("无法写入 PDF 文件 %1:%2")
                        .arg(bounded(path), writeFailure(errno, file.errorString())));
}

void writePdfFile(const QString& path, const QByteArray& pdf) {
    const std::unique_ptr<QSaveFile> file = openPdfFile(path);
    if (const QString reason = writeAll(*file, pdf.constData(), pdf.size()); !reason.isEmpty()) {
        file->cancelWriting();
        throw Error(QStringLiteral("无法写入 PDF 文件 %1:%2").arg(bounded(path), reason));
    }
    commitPdfFile(*file, path);
}

// Options built once per job and freed with it.
class JobOptions {
public:
    ~JobOptions() { libcups().cupsFreeOptions(count_, options_); }
    void add(const char* name, const QString& value) { add(name, value.toUtf8().constData()); }
    void add(const char* name, const char* value) {
        count_ = libcups().cupsAddOption(name, value, count_, &options_);
    }
    int count() const { return count_; }
    cups_option_t* options() const { return options_; }

private:
    int count_ = 0;
    cups_option_t* options_ = nullptr;
};

class NamedDest {
public:
    NamedDest(http_t* http, const QByteArray& name, const QByteArray& instance)
        : dest_(libcups().cupsGetNamedDest(http, name.constData(),
                                           instance.isEmpty() ? nullptr : instance.constData())) {}
    ~NamedDest() {
        if (dest_) libcups().cupsFreeDests(1, dest_);
    }
    NamedDest(const NamedDest&) = delete;
    NamedDest& operator=(const NamedDest&) = delete;
    cups_dest_t* get() const { return dest_; }
    QString option(const char* name) const {
        return QString::fromUtf8(libcups().cupsGetOption(name, dest_->num_options, dest_->options));
    }

private:
    cups_dest_t* dest_;
};

// The text an administrator gave with cupsreject or cupsdisable; empty when there is none.
QString printerStateMessage(http_t* http, const QString& printerUri) {
    if (printerUri.isEmpty()) return {};
    ipp_t* request = libcups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                           printerUri.toUtf8().constData());
    libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                           "printer-state-message");
    ipp_t* response = libcups().cupsDoRequest(http, request, "/");  // frees the request
    QString message;
    if (ipp_attribute_t* attr = libcups().ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
        message = bounded(QString::fromUtf8(libcups().ippGetString(attr, 0, nullptr)));
    libcups().ippDelete(response);
    return message;
}

QString queueError(const QString& queue, const QString& what) {
    return QStringLiteral("打印机队列“%1”%2(CUPS 服务器 %3)%4")
        .arg(bounded(queue), what, CupsConnection::serverName(),
             CupsConnection::cupsAnswer(CupsConnection::lastErrorText()));
}

// Raises the clearest error for a failed request: a lost server, a rejecting or unknown queue and a
// login the server wants are the user's to fix and are named as such; everything else is CUPS
// refusing this job.
[[noreturn]] void throwJobError(const QString& queue, const QString& title) {
    if (CupsConnection::lastErrorIsUnreachable())
        throw Error(CupsConnection::unreachableMessage(CupsConnection::lastErrorText()));
    switch (libcups().cupsLastError()) {
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
            throw Error(queueError(queue, "不接受打印作业"));
        case IPP_STATUS_ERROR_NOT_FOUND:
            throw Error(queueError(queue, "不存在"));
        case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
            throw Error(queueError(
                queue, "要求登录后才能打印(打印时不询问密码; 请管理员允许本机不经登录使用这个队列)"));
        case IPP_STATUS_ERROR_FORBIDDEN:
        case IPP_STATUS_ERROR_NOT_AUTHORIZED:
            throw Error(queueError(
                queue,
                QStringLiteral("不允许用户“%1”打印").arg(QString::fromLocal8Bit(libcups().cupsUser()))));
        default:
            break;
    }
    const QString reason = CupsConnection::lastErrorReason();
    throw Error(queueError(queue, QStringLiteral("拒绝了打印作业“%1”%2")
                                      .arg(bounded(title, kTitleLength),
                                           reason.isEmpty() ? QString() : QStringLiteral(":") + reason)));
}

// Whether an option of a named destination is one the user or administrator saved for its jobs:
// cupsGetNamedDest puts the queue's own attributes (printer-state, device-uri, marker-levels, ...)
// among them, and the page size is the layout's.
bool isSavedJobOption(const char* name) {
    static const char* const notJobOptions[] = {"device-uri", "auth-info-required", "member-uris",
                                                "media",      "media-col",          "media-size",
                                                "PageSize",   "PageRegion",         "page-size"};
    if (std::strncmp(name, "printer-", 8) == 0 || std::strncmp(name, "marker-", 7) == 0) return false;
    for (const char* other : notJobOptions)
        if (std::strcmp(name, other) == 0) return false;
    return true;
}

int submitToCups(const QString& queueSetting, QIODevice& pdf, const QString& title, QSizeF pageSizeMm) {
    const qsizetype slash = queueSetting.indexOf(u'/');
    const QByteArray queue = (slash < 0 ? queueSetting : queueSetting.left(slash)).toUtf8();
    const QByteArray instance = slash < 0 ? QByteArray() : queueSetting.mid(slash + 1).toUtf8();

    CupsConnection cups;
    http_t* http = cups.http();
    const NamedDest dest(http, queue, instance);
    if (!dest.get()) {
        cups.throwIfSilent();
        throwJobError(queueSetting, title);
    }
    // CUPS would refuse the job anyway; asking first gives the reason the administrator left.
    if (dest.option("printer-is-accepting-jobs") == u"false") {
        QString reason = printerStateMessage(http, dest.option("printer-uri-supported"));
        if (reason.isEmpty()) reason = QStringLiteral("队列已被设为拒绝作业(cupsreject)");
        throw Error(QStringLiteral("打印机队列“%1”不接受打印作业(CUPS 服务器 %2):%3")
                        .arg(bounded(queueSetting), CupsConnection::serverName(), reason));
    }
    // A stopped queue takes the job and holds it until someone starts the queue again: the user
    // would wait at the printer for paper that does not come.
    if (dest.option("printer-state") == QString::number(IPP_PSTATE_STOPPED)) {
        QString reason = printerStateMessage(http, dest.option("printer-uri-supported"));
        if (reason.isEmpty()) reason = QStringLiteral("队列已被停用(cupsdisable)");
        throw Error(QStringLiteral("打印机队列“%1”已停止,打印作业不会打印出来(CUPS 服务器 %2):%3。请管理员用"
                                   "“cupsenable %4”重新启用它")
                        .arg(bounded(queueSetting), CupsConnection::serverName(), reason,
                             bounded(QString::fromUtf8(queue))));
    }

    JobOptions options;
    // The queue's saved options (lpoptions: the user's over the system's, merged by
    // cupsGetNamedDest) apply as they do to lp's jobs, all but the page size, which the layout fixes.
    const cups_dest_t* saved = dest.get();
    for (int i = 0; i < saved->num_options; ++i)
        if (isSavedJobOption(saved->options[i].name))
            options.add(saved->options[i].name, saved->options[i].value);
    options.add("media", customMediaName(pageSizeMm));
    options.add("PageSize", customPageSizeName(pageSizeMm));

    // IPP allows a job name 255 bytes; the PDF's title is bounded the same way.
    const QString jobName = bounded(title, kTitleLength);
    const QByteArray titleBytes = jobName.toUtf8();
    const int job = libcups().cupsCreateJob(http, queue.constData(), titleBytes.constData(), options.count(),
                                            options.options());
    if (job <= 0) {
        cups.throwIfSilent();
        throwJobError(queueSetting, jobName);
    }

    const bool started = libcups().cupsStartDocument(http, queue.constData(), job, titleBytes.constData(),
                                                     CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
    bool sent = started && pdf.seek(0);
    constexpr qsizetype kChunk = 64 * 1024;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    while (sent && !pdf.atEnd()) {
        const qint64 read = pdf.read(chunk.data(), kChunk);
        sent = read > 0 &&
               libcups().cupsWriteRequestData(http, chunk.constData(), size_t(read)) == HTTP_STATUS_CONTINUE;
    }
    // Finish even after a failed write: it reads the server's answer, which holds the reason.
    const bool accepted =
        started && libcups().cupsFinishDocument(http, queue.constData()) <= IPP_STATUS_OK_CONFLICTING && sent;
    if (!accepted) {
        cups.throwIfSilent();
        const ipp_status_t failure = libcups().cupsLastError();
        const QString text = CupsConnection::lastErrorText();
        const QString reason = CupsConnection::lastErrorReason();
        // A job left open would hold up the queue for the next print.
        libcups().cupsCancelJob2(http, queue.constData(), job, 0);
        if (failure == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
            throw Error(CupsConnection::unreachableMessage(text));
        throw Error(QStringLiteral("打印机队列“%1”没有接收打印作业“%2”%3(CUPS 服务器 %4)%5")
                        .arg(bounded(queueSetting), jobName,
                             reason.isEmpty() ? QString() : QStringLiteral(":") + reason,
                             CupsConnection::serverName(), CupsConnection::cupsAnswer(text)));
    }
    return job;
}

}  // namespace

QString customMediaName(QSizeF pageSizeMm) {
    const QString size =
        millimetres(pageSizeMm.width()) + u'x' + millimetres(pageSizeMm.height()) + QStringLiteral("mm");
    return QStringLiteral("custom_%1_%1").arg(size);
}

QString customPageSizeName(QSizeF pageSizeMm) {
    return QStringLiteral("Custom.%1x%2mm")
        .arg(millimetres(pageSizeMm.width()), millimetres(pageSizeMm.height()));
}

int deliverPdf(const PrintDestination& destination, const QByteArray& pdf, const QString& jobTitle,
               QSizeF pageSizeMm) {
    const TracePhase phase("deliver");
    if (CallTrace* trace = CallTrace::current()) trace->setDestination(describeDestination(destination));
    if (pdf.isEmpty())
        throw Error(
            QStringLiteral("没有可打印的内容:发往%1的 PDF 是空的").arg(describeDestination(destination)));
    if (destination.kind == PrintDestination::Kind::PdfFile) {
        writePdfFile(destination.name, pdf);
        return 0;
    }
    QBuffer bytes;
    bytes.setData(pdf);
    bytes.open(QIODevice::ReadOnly);
    return submitToCups(destination.name, bytes, jobTitle, pageSizeMm);
}

PdfDelivery::PdfDelivery(const PrintDestination& destination, const QString& jobTitle)
    : destination_(destination), jobTitle_(jobTitle) {
    if (destination.kind == PrintDestination::Kind::PdfFile) {
        file_ = openPdfFile(destination.name);
        return;
    }
    auto spool =
        std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/ostrivan-job-XXXXXX.pdf"));
    if (!spool->open())
        throw Error(
            QStringLiteral("无法为打印机队列“%1”准备临时文件(%2):%3")
                .arg(bounded(destination.name), bounded(spool->fileTemplate()), spool->errorString()));
    spool->setAutoRemove(true);  // gone with the delivery, sent or not
    file_ = std::move(spool);
}

PdfDelivery::~PdfDelivery() {
    // An unfinished file beside the target goes; the target is as it was.
    if (auto* save = dynamic_cast<QSaveFile*>(file_.get())) save->cancelWriting();
}

void PdfDelivery::write(const char* data, qsizetype size) {
    if (!file_) throw Error(QStringLiteral("PDF 已经送出,不能再写入"));
    const QString reason = writeAll(*file_, data, size);
    if (reason.isEmpty()) {
        size_ += size;
        return;
    }
    if (auto* save = dynamic_cast<QSaveFile*>(file_.get())) {
        save->cancelWriting();
        file_.reset();
        throw Error(QStringLiteral("无法写入 PDF 文件 %1:%2").arg(bounded(destination_.name), reason));
    }
    const QString spool = file_->fileName();
    file_.reset();
    throw Error(QStringLiteral("无法写入送往打印机队列“%1”的临时文件 %2:%3")
                    .arg(bounded(destination_.name), bounded(spool), reason));
}

render::PdfSink PdfDelivery::sink() {
    return [this](const char* data, qsizetype size) { write(data, size); };
}

int PdfDelivery::deliver(QSizeF pageSizeMm) {
    const TracePhase phase("deliver");
    if (CallTrace* trace = CallTrace::current()) trace->setDestination(describeDestination(destination_));
    if (!file_) throw Error(QStringLiteral("PDF 已经送出,不能再送一次"));
    const std::unique_ptr<QFileDevice> file = std::move(file_);
    if (size_ == 0)
        throw Error(
            QStringLiteral("没有可打印的内容:发往%1的 PDF 是空的").arg(describeDestination(destination_)));
    if (auto* save = dynamic_cast<QSaveFile*>(file.get())) {
        commitPdfFile(*save, destination_.name);
        return 0;
    }
    // The spool file's last bytes reach the disk before CUPS is asked for a job.
    errno = 0;
    if (!file->flush())
        throw Error(QStringLiteral("无法写入送往打印机队列“%1”的临时文件 %2:%3")
                        .arg(bounded(destination_.name), bounded(file->fileName()),
                             writeFailure(errno, file->errorString())));
    return submitToCups(destination_.name, *file, jobTitle_, pageSizeMm);
}

int deliverDocument(const PrintDestination& destination, const engine::Document& document,
                    const QString& jobTitle) {
    // The file goes out as it is written, with no copy of it in memory beside the pages; a face
    // only Qt can embed makes the whole file through Qt instead.
    if (document.pageCount() > 0) {
        PdfDelivery delivery(destination, jobTitle);
        if (render::writePdfPages(document, jobTitle, delivery.sink()))
            return delivery.deliver(document.page.sizeMm());
    }
    QByteArray pdf;
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    render::writePdfThroughQt(document, out, jobTitle);
    return deliverPdf(destination, pdf, jobTitle, document.page.sizeMm());
}

int deliverPages(const PrintDestination& destination, const engine::Document& frame, int count,
                 const std::function<std::shared_ptr<const engine::Page>(int index)>& pageAt, const QString& jobTitle) {
    if (count > 0) {
        PdfDelivery delivery(destination, jobTitle);
        if (render::writePdfPages(frame, count, pageAt, jobTitle, delivery.sink()))
            return delivery.deliver(frame.page.sizeMm());
    }
    // A face only Qt's PDF engine embeds: the file made through it.
    QByteArray pdf;
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    render::writePdfThroughQt(frame, count, pageAt, out, jobTitle);
    return deliverPdf(destination, pdf, jobTitle, frame.page.sizeMm());
}

}  // namespace ostrivan::delivery
