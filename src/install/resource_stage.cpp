// The resource stage: every recipe asset reused or converted and installed, archive group by archive group.
//
// Helper threads work ahead of the installation thread: for the next groups they hash the files already installed,
// read the archives and convert and digest the outputs, which reads the disc and the folder but changes nothing.
// The installation thread then takes the groups in order and does everything that counts exactly as one thread
// alone would: the status reports, the cancellation polls, the reuse decisions, the movie handling, the ownership
// checks and every write, and it meets each failure where the one-thread order meets it.
#include "install/resource_stage.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/installed_path.h"
#include "core/sha256.h"
#include "core/text.h"
#include "install/asset_routing.h"
#include "install/recipe.h"
#include "install/resource_group.h"
#include "platform/file_identity.h"
#include "platform/processors.h"

namespace fs = std::filesystem;

namespace tessavon::setup {

namespace {

// How much of the disc the groups being prepared ahead may hold at once, beside the one being installed: enough
// for a processor's worth of small archives, while the large movie files are read ahead one at a time.
constexpr std::uint64_t ahead_archive_bytes = std::uint64_t{256} << 20;

using Group = std::vector<const Json*>;

// Archive text to its assets in recipe order; the map's order is the byte order the groups run in.
using Groups = std::map<std::string, Group, std::less<>>;

Groups group_by_archive(const Json& assets) {
    Groups groups;
    for (const Json& asset : assets) {
        const Json& archive = asset.at("archive");
        // Most assets join a group already there: it is found by the text in the recipe, without a copy of it.
        auto group = archive.is_string() ? groups.find(archive.get_ref<const std::string&>()) : groups.end();
        if (group == groups.end()) group = groups.try_emplace(archive.get<std::string>()).first;
        group->second.push_back(&asset);
    }
    return groups;
}

// Paths that more than one asset names: an earlier group may write them, so they are checked only in turn. A
// record without a text path fails when its turn comes.
std::set<std::string, std::less<>> shared_paths(const Json& assets) {
    std::unordered_set<std::string_view> seen;
    std::set<std::string, std::less<>> shared;
    seen.reserve(assets.size());
    for (const Json& asset : assets) {
        const auto path = asset.find("path");
        if (path == asset.end() || !path->is_string()) continue;
        const std::string& text = path->get_ref<const std::string&>();
        if (!seen.insert(text).second) shared.insert(text);
    }
    return shared;
}

// The installed file already holds exactly the recipe's bytes.
bool is_intact(const InstalledFiles& files, const Json& asset) {
    const std::string path = asset.at("path").get<std::string>();
    const auto bytes = asset.at("bytes").get<std::uint64_t>();
    const std::string sha256 = asset.at("sha256").get<std::string>();
    // A file this installation has read already counts as it was read, without another look: nothing is written
    // on this answer alone (a write examines the file again), and the verification looks at every file again
    // before anything is reported installed.
    if (const std::optional<FileDigests::Kept> read =
            files.digests().read_before(files.data_folder() / safe_installed_path(path)))
        return read->identity.size == bytes && read->digest == sha256;
    // The look that finds no link there gives the file's kind, its size and what tells whether its digest is known.
    std::optional<platform::FileIdentity> identity;
    const fs::path target = installed_path(files.data_folder(), path, identity);
    return identity && identity->size == bytes && files.digests().of(target, *identity) == sha256;
}

// A movie file already installed, read ahead for the movie handling that compares it with the recipe.
void read_movie_file(const InstalledFiles& files, const Json& asset) {
    try {
        const fs::path target = installed_path(files.data_folder(), asset.at("path").get<std::string>());
        std::error_code error;
        if (fs::is_regular_file(fs::status(target, error))) files.digests().of(target);
    } catch (const std::exception&) {
        // the movie handling meets the same failure in turn
    }
}

int group_progress(std::uint64_t installed, std::uint64_t total) {
    // Maps the installed count to 5 through 75: 50 of 200 assets give 5 + 3500 / 200 = 22.
    // Multiplying first keeps the integer division from losing the fraction, and the lower bound
    // of 1 prevents a division by zero.
    return static_cast<int>(5 + installed * 70 / std::max<std::uint64_t>(total, 1));
}

// A value worked out ahead, or the failure met while working it out.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    const T& get() const {
        if (error) std::rethrow_exception(error);
        return *value;
    }
    T& get() {
        if (error) std::rethrow_exception(error);
        return *value;
    }
};

struct ConvertedOutput {
    Bytes bytes;
    std::string digest;
};

// One group as the helper thread left it, every vector indexed like the group's assets.
struct PreparedGroup {
    std::vector<Outcome<bool>> intact;  // empty outcome: to be checked in turn
    std::unique_ptr<ResourceGroup> group;
    std::exception_ptr group_error;
    std::vector<Outcome<ConvertedOutput>> outputs;  // empty outcome: not converted ahead
};

// What every helper thread shares with the installation thread.
struct StageShared {
    const InstallContext& context;
    std::set<std::string, std::less<>> shared_paths;
    std::mutex disc_lock;
    std::atomic<bool> stop{false};  // the installation thread has left the stage
    // The data folder was made by this installation: only its own files stand in it, so a path no other asset
    // names holds nothing before its asset is installed, and nothing there needs a look.
    bool fresh_data_folder = false;
    // Indexed like the recipe's assets: the intact checks worked out before the groups, where they were.
    const Json* first_asset = nullptr;
    std::vector<Outcome<bool>> intact;
    // The recipe's records, which a group found intact as a whole gives to the data manifest: nothing reads them
    // again.
    Json* records = nullptr;

    std::size_t index_of(const Json& asset) const { return static_cast<std::size_t>(&asset - first_asset); }
};

// How the helper thread may treat an asset: a movie, one to check in turn (a shared path, or a record that fails
// to be read, which fails again in turn), or one to check and convert ahead.
enum class AheadRoute { movie, in_turn, ahead };

AheadRoute ahead_route(const StageShared& shared, const Json& asset) {
    try {
        if (is_movie_kind(asset_kind(asset))) return AheadRoute::movie;
        const Json& path = asset.at("path");
        if (!path.is_string()) return AheadRoute::in_turn;
        return shared.shared_paths.contains(path.get_ref<const std::string&>()) ? AheadRoute::in_turn
                                                                                : AheadRoute::ahead;
    } catch (...) {
        return AheadRoute::in_turn;
    }
}

// The intact checks, and for every asset that will be installed its converted output, in recipe order; the first
// conversion failure ends the group's work, as it ends the installation there.
PreparedGroup prepare_group(StageShared& shared, const std::string& archive, const Group& assets) {
    PreparedGroup prepared;
    prepared.intact.resize(assets.size());
    prepared.outputs.resize(assets.size());
    std::vector<AheadRoute> routes;
    bool any_pending = false;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        routes.push_back(ahead_route(shared, *assets[i]));
        if (routes[i] == AheadRoute::movie && !shared.stop && !shared.fresh_data_folder)
            read_movie_file(shared.context.files, *assets[i]);
        if (routes[i] != AheadRoute::ahead) {
            any_pending = true;
            continue;
        }
        const Outcome<bool>* checked = shared.intact.empty() ? nullptr : &shared.intact[shared.index_of(*assets[i])];
        if (checked != nullptr && (checked->value || checked->error)) {
            prepared.intact[i] = *checked;
        } else if (shared.fresh_data_folder) {
            prepared.intact[i].value = false;
        } else {
            try {
                prepared.intact[i].value = is_intact(shared.context.files, *assets[i]);
            } catch (...) {
                prepared.intact[i].error = std::current_exception();
            }
        }
        any_pending = any_pending || prepared.intact[i].error || !*prepared.intact[i].value;
    }
    if (!any_pending || shared.stop) return prepared;
    try {
        prepared.group = std::make_unique<ResourceGroup>(shared.context.disc, shared.context.recipe, archive,
                                                         &shared.disc_lock, assets);
    } catch (...) {
        prepared.group_error = std::current_exception();
        return prepared;
    }
    for (std::size_t i = 0; i < assets.size() && !shared.stop; ++i) {
        if (routes[i] == AheadRoute::movie) {
            try {
                prepared.group->member_sha256(split_member_names(assets[i]->at("member").get<std::string>()).front());
            } catch (const std::exception&) {
                // the movie handling meets the same failure in turn
            }
            continue;
        }
        if (prepared.intact[i].value.value_or(false)) continue;
        try {
            Bytes bytes = prepared.group->output(*assets[i]);
            std::string digest = sha256_hex(bytes);
            prepared.outputs[i].value = ConvertedOutput{std::move(bytes), std::move(digest)};
        } catch (...) {
            prepared.outputs[i].error = std::current_exception();
            break;
        }
    }
    return prepared;
}

// Over a previous installation, whether each file is intact is worked out for every group at once, file by file on
// every processor, since the groups differ a thousandfold in size; the groups then only take the answers.
void check_intact_ahead(StageShared& shared, const Json& assets) {
    const Json::array_t& records = assets.get_ref<const Json::array_t&>();
    shared.first_asset = records.data();
    shared.intact.resize(records.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < records.size(); i = next++) {
            if (ahead_route(shared, records[i]) != AheadRoute::ahead) continue;
            try {
                shared.intact[i].value = is_intact(shared.context.files, records[i]);
            } catch (...) {
                shared.intact[i].error = std::current_exception();
            }
        }
    };
    const unsigned threads = std::min(platform::logical_processors(), 8U);
    std::vector<std::jthread> workers;
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back(work);
    work();
}

// Reuses the intact assets of a group and returns the indexes of the others, movies included, in recipe order.
std::vector<std::size_t> pending_assets(InstallContext& context, StageShared& shared, const Group& group,
                                        const PreparedGroup& prepared) {
    std::vector<std::size_t> pending, intact;
    for (std::size_t i = 0; i < group.size(); ++i) {
        const Json& asset = *group[i];
        context.report.check_cancel();
        if (is_movie_kind(asset_kind(asset))) {
            pending.push_back(i);
            continue;
        }
        const Outcome<bool>& ahead = prepared.intact[i];
        const bool reused = ahead.value || ahead.error ? ahead.get() : is_intact(context.files, asset);
        (reused ? intact : pending).push_back(i);
    }
    // A group found intact as a whole reads its records no more: they go to the data manifest as they are.
    const bool records_move = pending.empty() && shared.records != nullptr;
    for (std::size_t i : intact) {
        const Json& asset = *group[i];
        context.files.reuse_asset(records_move ? std::move(shared.records[shared.index_of(asset)]) : asset);
        ++context.reused;
    }
    return pending;
}

void install_group(InstallContext& context, MovieHandler& movies, StageShared& shared, const std::string& archive,
                   const Group& group, PreparedGroup& prepared, const std::vector<std::size_t>& indexes) {
    if (prepared.group_error) std::rethrow_exception(prepared.group_error);
    if (!prepared.group)
        prepared.group =
            std::make_unique<ResourceGroup>(context.disc, context.recipe, archive, &shared.disc_lock, group);
    ResourceGroup& resources = *prepared.group;
    std::vector<Json> pending;
    for (std::size_t i : indexes) pending.push_back(*group[i]);
    const bool disc_archive = archive != recipe_archive && archive != executable_archive;
    // The group's files go into the journal with one flush; its movies are announced by their own handling.
    std::vector<const Json*> written;
    for (const Json& asset : pending) {
        if (!(disc_archive && is_movie_kind(asset_kind(asset)))) written.push_back(&asset);
    }
    const std::vector<fs::path> targets = context.files.announce_data_files(written);
    // Without movies, whose handling looks at the whole list, each record moves on once its turn is done.
    const bool records_move = written.size() == pending.size();
    std::size_t next_target = 0;
    std::set<std::string> handled_stems;
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        const Json& asset = pending[k];
        context.report.check_cancel();
        if (disc_archive && is_movie_kind(asset_kind(asset))) {
            if (handled_stems.insert(stem_of(asset.at("path").get<std::string>())).second)
                movies.handle_asset(asset, resources, pending);
            continue;
        }
        const fs::path* target = next_target < targets.size() ? &targets[next_target++] : nullptr;
        Outcome<ConvertedOutput>& ahead = prepared.outputs[indexes[k]];
        ConvertedOutput made;
        if (!ahead.value && !ahead.error) {
            made.bytes = resources.output(asset);
            made.digest = sha256_hex(made.bytes);
        }
        ConvertedOutput& output = ahead.value || ahead.error ? ahead.get() : made;
        if (target != nullptr) {
            // The bytes go with the file to the thread that writes it.
            context.files.install_data_file_at(records_move ? Json(std::move(pending[k])) : Json(asset), *target,
                                               std::move(output.bytes), output.digest);
        } else {
            context.files.install_data_file(asset, output.bytes, output.digest, true);
        }
    }
}

// Groups prepared ahead on helper threads, a few at a time and within a share of the disc's bytes.
class GroupPipeline {
public:
    GroupPipeline(StageShared& shared, const Groups& groups)
        : shared_(shared), threads_(platform::logical_processors()) {
        for (const auto& entry : groups) order_.push_back(&entry);
    }
    GroupPipeline(const GroupPipeline&) = delete;
    GroupPipeline& operator=(const GroupPipeline&) = delete;

    // Waits for every helper thread, also when the installation thread leaves with a failure.
    ~GroupPipeline() {
        shared_.stop = true;
        for (Started& started : started_) {
            if (started.result.valid() && !started.deferred) started.result.wait();
        }
    }

    // The prepared group `index`, the next one in order.
    PreparedGroup take(std::size_t index) {
        start_up_to(index);
        Started started = std::move(started_.front());
        started_.pop_front();
        ahead_bytes_ -= started.archive_bytes;
        start_up_to(index + 1);
        return started.result.get();
    }

private:
    struct Started {
        std::future<PreparedGroup> result;
        std::uint64_t archive_bytes = 0;
        bool deferred = false;  // prepared by the installation thread when taken
    };

    // A group whose every file was found intact ahead needs no disc read and no conversion: it is only looked up,
    // which costs less on the installation thread than a thread of its own would.
    // Only assets checked ahead have an answer there, so no movie and no shared path passes.
    bool only_looked_up(const Group& group) const {
        if (shared_.intact.empty()) return false;
        for (const Json* asset : group) {
            const Outcome<bool>& checked = shared_.intact[shared_.index_of(*asset)];
            if (checked.error || !checked.value.value_or(false)) return false;
        }
        return true;
    }

    PreparedGroup looked_up(const Group& group) const {
        PreparedGroup prepared;
        prepared.outputs.resize(group.size());
        for (const Json* asset : group) prepared.intact.push_back(shared_.intact[shared_.index_of(*asset)]);
        return prepared;
    }

    std::uint64_t archive_bytes(const std::string& archive) const {
        const auto& files = shared_.context.disc.archive_files();
        auto file = files.find(archive);
        return file == files.end() ? 0 : file->second.size;
    }

    // Keeps up to one group per processor going, from `first` on, while their archives fit the share.
    void start_up_to(std::size_t first) {
        while (next_ < order_.size() && next_ < first + threads_) {
            const auto* entry = order_[next_];
            if (only_looked_up(entry->second)) {
                started_.push_back({std::async(std::launch::deferred, &GroupPipeline::looked_up, this,
                                               std::cref(entry->second)),
                                    0, true});
                ++next_;
                continue;
            }
            const std::uint64_t bytes = archive_bytes(entry->first);
            if (next_ > first && ahead_bytes_ + bytes > ahead_archive_bytes) break;
            started_.push_back({std::async(std::launch::async, prepare_group, std::ref(shared_),
                                           std::cref(entry->first), std::cref(entry->second)),
                                bytes});
            ahead_bytes_ += bytes;
            ++next_;
        }
    }

    StageShared& shared_;
    const std::size_t threads_;
    std::vector<const std::pair<const std::string, Group>*> order_;
    std::deque<Started> started_;
    std::size_t next_ = 0;
    std::uint64_t ahead_bytes_ = 0;
};

void install_every_group(InstallContext& context, MovieHandler& movies) {
    const Json& assets = context.recipe.at("assets");
    const std::uint64_t total = assets.size();
    const Groups groups = group_by_archive(assets);
    StageShared shared{context, shared_paths(assets), {}, {}, false, nullptr, {}, {}};
    shared.fresh_data_folder = context.transaction.made_directory(context.files.data_folder());
    // The files already there are being hashed on every processor; the checks below then only look them up.
    if (context.read_ahead != nullptr) context.read_ahead->wait_for_digests();
    if (!context.files.previous_assets().empty()) {
        check_intact_ahead(shared, assets);
        shared.records = context.recipe.at("assets").get_ref<Json::array_t&>().data();
    }
    GroupPipeline pipeline(shared, groups);
    std::size_t index = 0;
    for (const auto& [archive, group] : groups) {
        PreparedGroup prepared = pipeline.take(index++);
        context.report.status(u"Install game resources: " + utf8_to_utf16(archive),
                              group_progress(context.files.installed_count(), total));
        const std::vector<std::size_t> pending = pending_assets(context, shared, group, prepared);
        if (pending.empty()) continue;
        install_group(context, movies, shared, archive, group, prepared, pending);
    }
}

}  // namespace

void run_resource_stage(InstallContext& context, MovieHandler& movies) {
    // Files are written on helper threads while the stage goes on. Each was handed over before whatever fails here,
    // so the first of them to fail is the failure one thread alone would have met first.
    try {
        install_every_group(context, movies);
    } catch (...) {
        context.files.transaction().finish_writes();
        throw;
    }
    // The stage's files reach the device while the movies convert, instead of during the commit.
    context.files.transaction().flush_ahead();
}

}  // namespace tessavon::setup
