// The desktop update server, served next to the gateway so that one local process plays both:
// "/tarnwick-desktop/manifest.json" and the installer it names.

#include "route_families.h"
#include "route_table.h"
#include "update_release.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QRandomGenerator>

#include <array>

namespace kavrel::sim {

namespace {

using namespace std::chrono_literals;

// One above the 10242 that the current variant reports, which is what makes this build the newer
// one.
constexpr int kVersionCode = 10243;
const QString kVersionName = QStringLiteral("1.2.43");
// Both the installer route and the manifest address are built from this path. Its version is
// spelled out again in the .msi and ".." addresses below, so a version change has to touch those
// too.
const QString kInstallerPath = QStringLiteral("/tarnwick-desktop/kavrel-setup-1.2.43.exe");
constexpr qsizetype kInstallerBytes = 8 * 1024 * 1024;

const QString kReleaseNotes = QStringLiteral(
    "新增头像裁剪，支持滚轮缩放和方向键微调\n"
    "个人资料页可修改昵称、邮箱和密码\n"
    "桌面版可在应用内检查并下载更新\n"
    "安装包下载后校验完整性\n"
    "图片缓存清理更快\n"
    "修复部分皮肤下文字对比度不足\n"
    "其他稳定性改进");

// Each enumerator needs an entry here, or it can neither be chosen by name nor show up in the help
// texts. The array size is given by hand and has to grow with the table.
constexpr std::array<std::pair<const char *, UpdateVariant>, 12> kVariantNames{{
    {"newer", UpdateVariant::newer},
    {"current", UpdateVariant::current},
    {"tampered", UpdateVariant::tampered},
    {"truncated", UpdateVariant::truncated},
    {"redirect", UpdateVariant::redirect},
    {"offhost", UpdateVariant::offhost},
    {"http", UpdateVariant::http},
    {"msi", UpdateVariant::msi},
    {"dotdot", UpdateVariant::dotdot},
    {"wrong-platform", UpdateVariant::wrongPlatform},
    {"slow", UpdateVariant::slow},
    {"no-length", UpdateVariant::noLength},
}};

/// The installer: 8 MB from a fixed seed, the same in every run, made once per process.
const QByteArray &installer()
{
    // The buffer can start uninitialized because 8388608 is a multiple of 4: the generator writes
    // 2097152 words and leaves no byte unset.
    static const QByteArray bytes = [] {
        QByteArray data(kInstallerBytes, Qt::Uninitialized);
        QRandomGenerator generator(20261217);
        generator.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        return data;
    }();
    return bytes;
}

const QByteArray &installerDigest()
{
    // Taken from the unaltered bytes, so that the tampered variant, which changes only its own
    // response, no longer fits the published digest.
    static const QByteArray digest = QCryptographicHash::hash(installer(), QCryptographicHash::Sha256).toHex();
    return digest;
}

SimResponse manifest(UpdateVariant variant, const SimRequest &request)
{
    // Addresses name the origin the client used, so that they hold on any port.
    const QString host = QString::fromLatin1(request.header("Host"));
    const QString origin = QStringLiteral("http://") + host;
    QString url = origin + kInstallerPath;
    switch (variant) {
    case UpdateVariant::offhost:
        url = QStringLiteral("https://downloads.example.invalid") + kInstallerPath;
        break;
    case UpdateVariant::http:
        url = QStringLiteral("http://") + host.section(QLatin1Char(':'), 0, 0) + kInstallerPath;
        break;
    case UpdateVariant::msi:
        url = origin + QStringLiteral("/tarnwick-desktop/kavrel-setup-1.2.43.msi");
        break;
    // Once ".." is folded the path is that of the real installer, so the climb shows only in the
    // address as written.
    case UpdateVariant::dotdot:
        url = origin + QStringLiteral("/tarnwick-desktop/../tarnwick-desktop/kavrel-setup-1.2.43.exe");
        break;
    default:
        break;
    }
    // This variant changes only the two version fields; address, digest and size still describe
    // the 10243 installer.
    const bool current = variant == UpdateVariant::current;
    return jsonResponse(QJsonObject{
        {QStringLiteral("platform"),
         variant == UpdateVariant::wrongPlatform ? QStringLiteral("macos-arm64") : QStringLiteral("windows-x64")},
        {QStringLiteral("version_code"), current ? 10242 : kVersionCode},
        {QStringLiteral("version_name"), current ? QStringLiteral("1.2.42") : kVersionName},
        {QStringLiteral("download_url"), url},
        {QStringLiteral("sha256"), QString::fromLatin1(installerDigest())},
        {QStringLiteral("file_size"), kInstallerBytes},
        {QStringLiteral("release_notes"), kReleaseNotes},
    });
}

SimResponse installerFile(UpdateVariant variant)
{
    // Answered first, so that the redirect carries neither the installer's bytes nor any of the
    // settings below.
    if (variant == UpdateVariant::redirect) {
        SimResponse moved;
        moved.status = 302;
        moved.withHeader("Location", "https://downloads.example.invalid" + kInstallerPath.toLatin1());
        return moved;
    }
    SimResponse response;
    response.body = installer();
    // XOR with a nonzero mask always changes the byte, here the one at offset 4194304. The length
    // stays as published, so a size check alone does not notice.
    if (variant == UpdateVariant::tampered)
        response.body[kInstallerBytes / 2] = char(response.body[kInstallerBytes / 2] ^ 0x5a);
    // The cut comes after 4194304 bytes, while the manifest still announces 8388608.
    if (variant == UpdateVariant::truncated)
        response.cutAfter = kInstallerBytes / 2;
    if (variant == UpdateVariant::noLength)
        response.withoutLength = true;
    // 8 MiB in portions of 128 KiB makes 64 portions; at 80 ms each the download takes about five
    // seconds.
    if (variant == UpdateVariant::slow) {
        response.paceBytes = 128 * 1024;
        response.paceInterval = 80ms;
    }
    response.withHeader("Content-Type", "application/octet-stream");
    return response;
}

} // namespace

std::optional<UpdateVariant> parseUpdateVariant(const QString &name)
{
    // The match is exact and case-sensitive: "wrong-platform" is found, "wrongPlatform" is not.
    for (const auto &[text, variant] : kVariantNames) {
        if (name == QLatin1String(text))
            return variant;
    }
    return std::nullopt;
}

QStringList updateVariantNames()
{
    QStringList names;
    for (const auto &entry : kVariantNames)
        names << QLatin1String(entry.first);
    return names;
}

void addUpdateRoutes(RouteTable &routes, const UpdateVariant &variant)
{
    // The handlers keep the address, not the value, so a variant changed later applies from the
    // next request on. The caller's object has to outlive the routes.
    const UpdateVariant *v = &variant;
    routes.add("GET", QStringLiteral("/tarnwick-desktop/manifest.json"),
               [v](const SimRequest &r) { return manifest(*v, r); });
    routes.add("GET", kInstallerPath, [v](const SimRequest &) { return installerFile(*v); });
}

} // namespace kavrel::sim
