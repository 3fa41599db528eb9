// The demo disc's audio: sound banks, music of both variants sharing banks, voice banks of both
// versions with and without streamed files, and streamed audio of every channel count.
#include <cstdio>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "demo_disc.h"
#include "forge/adpcm_encoder.h"
#include "forge/music_writer.h"
#include "forge/pcm_signal.h"
#include "forge/sound_bank_writer.h"
#include "forge/stream_audio_writer.h"
#include "forge/voice_bank_writer.h"

namespace tessavon::setup::demo {
namespace {

// Forges audio and registers it with a DemoDisc in two halves: encoded bytes go in as archive
// members or game files, and asset entries name the outputs expected from them, with source and
// converter kind. Sample counts, stems and member names must agree between the halves. One random
// generator runs through sound banks, music, voice and streams in that order, so an added, removed
// or moved draw changes what is made after it. The scale of the disc picks the small or the full
// set of counts.
const std::string audio_root = std::string(demo_archive_root);

// The format must hold exactly one %zu conversion, because one std::size_t is passed. The width is
// a minimum: "%02zu" turns 5 into "05" and 120 into "120". Results longer than 63 characters are
// cut.
std::string numbered(const char* format, std::size_t number) {
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// For example, "sound/field" and 2 give "sound/field/samples/002.wav".
std::string sample_path(const std::string& folder, std::size_t index) {
    return folder + numbered("/samples/%03zu.wav", index);
}

// Short recordings, encoded once and reused, so that even the full-scale disc is made quickly.
class RecordingPool {
public:
    RecordingPool(DemoRandom& random, std::size_t count, std::size_t shortest, std::size_t longest) {
        for (std::size_t i = 0; i < count; ++i) {
            auto samples = static_cast<std::size_t>(random.between(shortest, longest));
            recordings_.push_back(
                forge::encode_adpcm(forge::synthetic_pcm(samples, static_cast<std::uint32_t>(random.next()),
                                                         static_cast<std::int32_t>(random.between(2000, 16000)))));
        }
    }
    // The pool must not be empty, since the index is drawn below its size. The reference stays
    // valid as long as the pool, because recordings are only added in the constructor.
    const Bytes& pick(DemoRandom& random) const { return recordings_[random.below(recordings_.size())]; }

private:
    std::vector<Bytes> recordings_;
};

// A shorter field list is filled up with zeros: {60, 80, 2} becomes {60, 80, 2, 0}.
forge::EffectEvent effect(forge::EffectEventKind kind, std::array<std::int32_t, 4> fields, std::uint32_t delay) {
    return forge::EffectEvent{kind, fields, delay};
}

// A keyed effect bank with `samples` distinct samples; program 1 is absent, keys share samples.
forge::SoundBankDesign effect_bank(DemoRandom& random, std::size_t samples) {
    forge::SoundBankDesign design;
    design.master = static_cast<std::uint8_t>(random.between(0, 127));
    std::array<std::uint8_t, 128> velocity;
    // Integer division keeps the curve below its input: 1 gives 0, 64 gives 48 and 127 gives 95.
    for (int v = 0; v < 128; ++v) velocity[v] = static_cast<std::uint8_t>(v * 3 / 4);
    design.velocity = velocity;
    // The table is set only on a non-zero draw, so banks can occur both with and without it.
    if (random.below(2)) {
        std::vector<std::array<std::uint8_t, 60>> lfo(random.between(1, 3));
        for (auto& entry : lfo) {
            for (auto& byte : entry) byte = static_cast<std::uint8_t>(random.next());
        }
        design.lfo = lfo;
    }
    for (std::size_t s = 0; s < samples; ++s) {
        forge::AdpcmEncodeOptions options;
        // Samples 0, 3, 6 and so on loop. The loop start is a multiple of 28, the number of
        // samples in one ADPCM block, and stays well inside even the shortest recording of 200
        // samples.
        options.loops = s % 3 == 0;
        if (options.loops) options.loop_start_sample = 28 * random.below(3);
        design.samples.push_back(forge::encode_adpcm(
            forge::synthetic_pcm(random.between(200, 3000), static_cast<std::uint32_t>(random.next())), options));
    }
    // Program 0 covers the first half of the samples, program 2 the rest plus one shared sample.
    forge::EffectProgram first;
    first.byte1 = 100, first.byte2 = 64, first.byte4 = 1, first.low_key = 48;
    forge::EffectProgram second;
    second.byte1 = 90, second.byte2 = 40, second.byte4 = 2, second.low_key = 60;
    // Tones are split at samples / 2: with 5 samples, 0 and 1 go to the first program and 2, 3 and
    // 4 to the second. At least two samples are needed, or the first program would have no front
    // tone to repeat below.
    for (std::size_t s = 0; s < samples; ++s) {
        forge::EffectTone tone;
        tone.sample = static_cast<std::uint32_t>(s);
        tone.byte2 = static_cast<std::uint8_t>(random.between(0, 127));
        // The cast wraps the upper half into negative values, so the whole signed range can occur:
        // 200 becomes -56.
        tone.byte3 = static_cast<std::int8_t>(random.between(0, 255));
        tone.word6 = static_cast<std::uint16_t>(random.next());
        tone.word8 = static_cast<std::uint16_t>(random.next());
        (s < samples / 2 ? first : second).tones.push_back(tone);
    }
    first.tones.push_back(first.tones.front());  // a second key on the same sample
    if (second.tones.empty()) second.tones.push_back(first.tones.front());
    // The empty slot keeps the second program at position 2. The note events below pair key 48
    // with 0 and key 60 with 2, which are the low keys and positions of these programs.
    design.programs = {first, std::nullopt, second};

    using Kind = forge::EffectEventKind;
    auto first_key = static_cast<std::int32_t>(first.low_key);
    forge::EffectSequence loop = {
        effect(Kind::note, {first_key, 100, 0}, 0),       effect(Kind::vibrato_depth, {1, 20, 3}, 30),
        effect(Kind::vibrato_rate, {2, 5, 1}, 0),         effect(Kind::volume_ramp, {0, 127, 10, 2}, 300),
        effect(Kind::pitch_slide, {1, -12, 4, 0}, 20000), effect(Kind::jump, {0, 1}, 0)};
    forge::EffectSequence ending = {effect(Kind::note, {60, 80, 2}, 2097152), effect(Kind::jump, {2, 0}, 0)};
    // The same ending serves as the third sequence of group 0 and as the only one of group 2. The
    // gaps at sequence 1 and group 1 hold their positions, so a reader of the bank has to cope
    // with absent entries on both levels.
    design.groups = {forge::EffectGroup{loop, std::nullopt, ending}, std::nullopt, forge::EffectGroup{ending}};
    return design;
}

// Sound banks in a shared archive (named by header and body, or by header alone) and one bank in
// an archive of its own named only by its body.
void add_sound_banks(DemoDisc& disc, DemoRandom& random) {
    const std::string archive = audio_root + "sound/effects.a";
    // Full scale: 99 banks of 13 or 14 samples and the field bank, 1405 assets as on the supported disc.
    std::size_t banks = disc.count(2, 99);
    for (std::size_t b = 0; b < banks; ++b) {
        // At full scale 14 banks of 14 and 85 of 13 make 1301 samples. With 99 bank tables and the
        // field bank's table and 4 samples that is 1405 assets.
        std::size_t samples = disc.full_scale() ? (b < 14 ? 14 : 13) : 3 + b;
        forge::SoundBankFiles files = forge::write_sound_bank(effect_bank(random, samples));
        std::string stem = numbered("se%03zu", b);
        disc.add_archive_member(archive, {stem + ".hd", std::move(files.header)});
        disc.add_archive_member(archive, {stem + ".bd", std::move(files.body)});
        std::string folder = "sound/effects/" + stem;
        // Even banks name both members, such as "se000.hd + se000.bd", and odd ones only
        // "se001.hd", which leaves the body to be found from the header. The table and the samples
        // of a bank share the same string.
        std::string member = b % 2 ? stem + ".hd" : stem + ".hd + " + stem + ".bd";
        disc.add_asset(demo_asset(folder + "/bank.tsv", archive, member, "sound-bank-pcm-v1"));
        for (std::size_t s = 0; s < samples; ++s) {
            disc.add_asset(demo_asset(sample_path(folder, s), archive, member, "sound-bank-pcm-v1"));
        }
    }
    // Its header is found as the archive's first ".hd" member.
    const std::string own = audio_root + "sound/field.a";
    forge::SoundBankFiles files = forge::write_sound_bank(effect_bank(random, 4));
    disc.add_archive_member(own, {"field.bd", std::move(files.body)});
    disc.add_archive_member(own, {"field.hd", std::move(files.header)});
    disc.add_asset(demo_asset("sound/field/bank.tsv", own, "field.bd", "sound-bank-pcm-v1"));
    // The count must equal the one given to effect_bank above, or the assets would name samples
    // the bank does not hold.
    for (std::size_t s = 0; s < 4; ++s) {
        disc.add_asset(demo_asset(sample_path("sound/field", s), own, "field.bd", "sound-bank-pcm-v1"));
    }
}

// Consecutive samples are paired into programs, and `sparse` leaves a hole after the first one.
// Five samples with `sparse` give {0, 1}, an absent program, {2, 3} and {4}, so a program's
// position is not simply its first sample divided by two.
forge::MusicBankDesign music_bank(DemoRandom& random, std::size_t samples, bool sparse) {
    forge::MusicBankDesign design;
    for (std::size_t s = 0; s < samples; ++s) {
        forge::AdpcmEncodeOptions options;
        options.loops = s % 2 == 0;
        design.samples.push_back(forge::encode_adpcm(
            forge::synthetic_pcm(random.between(500, 4000), static_cast<std::uint32_t>(random.next())), options));
    }
    for (std::size_t s = 0; s < samples; s += 2) {
        forge::MusicProgram program;
        // Since s moves in steps of two, this alternates from program to program: set for 0 and 4,
        // clear for 2 and 6.
        program.flag = s % 4 == 0;
        program.byte1 = static_cast<std::uint8_t>(random.between(0, 127));
        program.byte2 = static_cast<std::uint8_t>(random.between(0, 127));
        program.byte4 = static_cast<std::uint8_t>(random.next());
        for (std::size_t t = s; t < s + 2 && t < samples; ++t) {
            forge::MusicTone tone;
            tone.sample = static_cast<std::uint32_t>(t);
            // A pair splits the keyboard into 0 to 63 and 64 to 127. A last sample without a
            // partner covers all of 0 to 127, so no key is left without a tone.
            tone.low_key = t == s ? 0 : 64;
            tone.high_key = t == s && t + 1 < samples ? 63 : 127;
            tone.byte3 = static_cast<std::int8_t>(random.between(0, 255));
            tone.word6 = static_cast<std::uint16_t>(random.next());
            tone.byte13 = static_cast<std::uint8_t>(random.next());
            // The mask keeps bits 5 and 6 clear whatever is drawn: 0xFF becomes 0x9F.
            tone.byte15 = static_cast<std::uint8_t>(random.next() & 0x9F);
            program.tones.push_back(tone);
        }
        program.tones.push_back(program.tones.front());  // the same sample again
        design.programs.push_back(program);
        if (sparse && s == 0) design.programs.push_back(std::nullopt);
    }
    return design;
}

// A looping piece (variant 1 needs its loop markers) or a plain one, with running status,
// tempo changes, controllers, program changes and pitch events.
forge::MusicSequenceDesign music_sequence(DemoRandom& random, int variant) {
    forge::MusicSequenceDesign design;
    design.value = static_cast<std::uint16_t>(random.between(0, 127));
    design.ticks_per_beat = random.below(2) ? 480 : 96;
    design.tempo = static_cast<std::uint16_t>(random.between(60, 180));
    for (auto& channel : design.channels) {
        channel.byte2 = static_cast<std::uint8_t>(random.between(0, 127));
        channel.byte3 = 64;
        channel.byte4 = static_cast<std::uint8_t>(random.next());
        channel.byte10 = static_cast<std::uint8_t>(random.next());
    }
    auto& events = design.events;
    if (variant == 1) events.push_back(forge::music_loop_start(0, 0));
    events.push_back(forge::music_program_change(0, 0, 0));
    events.push_back(forge::music_controller(0, 7, 100, 0));
    events.push_back(forge::music_controller(0, 10, 64, 0));
    if (variant == 2) events.push_back(forge::music_controller(1, 1, 0, 0));
    // The 24 notes rotate over channels 0, 1 and 2. Each note-on is followed by the note-off for
    // the same channel and key before the next note begins, so no note is left open when the piece
    // ends or loops.
    for (std::size_t n = 0; n < 24; ++n) {
        auto key = static_cast<std::uint8_t>(random.between(36, 90));
        auto channel = static_cast<std::uint8_t>(n % 3);
        events.push_back(forge::music_note_on(channel, key, static_cast<std::uint8_t>(random.between(1, 127)),
                                              static_cast<std::uint32_t>(random.between(0, 240))));
        events.push_back(forge::music_note_off(channel, key, static_cast<std::uint32_t>(random.between(1, 500))));
        if (n == 8) events.push_back(forge::music_tempo(static_cast<std::uint16_t>(random.between(60, 200)), 10));
        if (n == 12) events.push_back(forge::music_pitch(channel, 70, 0));
    }
    // Must come after the last note and before the end event, so that the loop opened at the top
    // encloses the whole piece.
    if (variant == 1) events.push_back(forge::music_loop_end(0, 1));
    events.push_back(forge::music_end());
    return design;
}

// Bank folders of several sequences sharing one bank: every sequence's table installs as its own
// ".tsv" (the converter's "sequence.tsv"), the samples come from one of them.
struct MusicFolder {
    // Number of ".sq" members, each of which adds one table to the assets; all of them play from
    // the folder's single bank.
    std::size_t sequences;
    std::size_t samples;
};

void add_music(DemoDisc& disc, DemoRandom& random, int variant, const std::vector<MusicFolder>& folders) {
    const char* kind = variant == 1 ? "music-pcm-v1" : "music-sequence-v2";
    // Both variants number their folders from 0 below the same "music/" path, so the prefix is
    // what keeps "loop00" and "bgm00" apart.
    const char* prefix = variant == 1 ? "loop" : "bgm";
    for (std::size_t f = 0; f < folders.size(); ++f) {
        const std::size_t sequences = folders[f].sequences;
        const std::size_t samples = folders[f].samples;
        std::string stem = prefix + numbered("%02zu", f);
        std::string archive = audio_root + "music/" + stem + ".a";
        forge::MusicBankFiles bank = forge::write_music_bank(music_bank(random, samples, variant == 2));
        disc.add_archive_member(archive, {stem + ".hd", std::move(bank.header)});
        disc.add_archive_member(archive, {stem + ".bd", std::move(bank.body)});
        std::string folder = "music/" + stem;
        for (std::size_t q = 0; q < sequences; ++q) {
            std::string sequence = stem + numbered("_%02zu.sq", q);
            // Members go in by ascending q, which makes "_00.sq" the archive's first sequence, the
            // one that the sample assets below depend on.
            disc.add_archive_member(archive, {sequence, forge::write_music_sequence(music_sequence(random, variant))});
            // The sequence alone (header and body found by name), or all three members named.
            std::string member = q % 2 ? sequence : sequence + " + " + stem + ".hd + " + stem + ".bd";
            disc.add_asset(demo_asset(folder + numbered("/%02zu.tsv", q), archive, member, kind));
        }
        // No sequence named: the samples come from the archive's first sequence.
        for (std::size_t s = 0; s < samples; ++s) {
            disc.add_asset(demo_asset(sample_path(folder, s), archive, stem + ".hd + " + stem + ".bd", kind));
        }
    }
}

forge::FacialTrack facial_track(DemoRandom& random) {
    forge::FacialTrack track;
    track.length = static_cast<std::uint32_t>(random.between(1, 400));
    // A track has at least two poses, and the last field of each is a fraction in thousandths: a
    // draw of 250 gives 0.25.
    std::size_t poses = random.between(2, 24);
    for (std::size_t p = 0; p < poses; ++p) {
        track.poses.push_back(
            {static_cast<std::uint32_t>(random.below(8)), static_cast<std::uint32_t>(random.below(256)),
             static_cast<std::uint32_t>(random.between(1, 60)), static_cast<float>(random.below(1000)) / 1000.0f});
    }
    return track;
}

// One voice bank to be made. The part of `member` before its first dot names both the output
// folder and the streamed file, so "vo001.vb" leads to "voice/vo001/" and "voice/vo001.str". Two
// plans must therefore not share that part.
struct VoiceBankPlan {
    std::string archive;  // a ".a" archive or the bank's own file
    std::string member;
    int version;
    std::size_t lines;
    bool streamed;  // version 2: some lines partly or wholly in a streamed file
};

// Builds the lines, writes them as one bank with an optional streamed file, registers an asset for
// each real line, and only then hands the bytes to the disc. That order matters: the assets carry
// a hash of the streamed bytes, which are moved away in the last step.
void add_voice_bank(DemoDisc& disc, DemoRandom& random, const RecordingPool& pool, const VoiceBankPlan& plan,
                    std::uint32_t first_id) {
    std::vector<forge::VoiceLine> lines;
    for (std::size_t i = 0; i < plan.lines; ++i) {
        forge::VoiceLine line;
        line.id = first_id + static_cast<std::uint32_t>(i);
        line.adpcm = pool.pick(random);
        line.rate = random.below(2) ? 22050 : 24000;
        if (random.below(4) != 0) line.facial = facial_track(random);
        // In a streamed bank the lines cycle through three forms: wholly streamed (in_bank 0),
        // split, and wholly in the bank, where in_bank keeps its default.
        if (plan.streamed && i % 3 != 2) {
            // The split point is half the data rounded down to whole 16-byte ADPCM blocks: 1008
            // bytes give 31 * 16 = 496. Cutting inside a block would break its decoding.
            line.in_bank = i % 3 == 0 ? 0 : static_cast<std::uint32_t>(line.adpcm.size() / 32 * 16);
        }
        lines.push_back(std::move(line));
    }
    if (plan.version == 2) {
        forge::VoiceLine empty;
        // Lies far above the ids of the bank's real lines, of which there are at most 60, so it
        // cannot collide with them.
        empty.id = first_id + 90000;
        empty.empty = true;  // skipped by the converter: nothing installs it
        // Placed between real lines, at index 2 of 5 for example, so that a reader must step over
        // it and still find the lines behind it.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2), empty);
    }
    forge::VoiceBankFiles files = forge::write_voice_bank(lines, plan.version);
    std::string stem = plan.member.substr(0, plan.member.find('.'));
    std::string stream_source;
    // The path stays empty when nothing was streamed, and the checks further down use that as the
    // sign to leave out the stream fields and the file.
    if (!files.stream.empty()) {
        stream_source = audio_root + "voice/" + stem + ".str";
    }
    for (const forge::VoiceLine& line : lines) {
        if (line.empty) continue;
        std::string id = std::to_string(line.id);
        Json asset =
            demo_asset("voice/" + stem + "/" + id + ".wav", plan.archive, plan.member + ": " + id, "voice-wav-v1");
        if (!stream_source.empty()) asset["stream_source"] = stream_source;
        asset["voice_directory_version"] = plan.version;
        if (line.facial) asset["facial_track_version"] = 1;
        if (!stream_source.empty()) asset["stream_sha256"] = sha256_hex(files.stream);
        disc.add_asset(std::move(asset));
    }
    // An archive path ending in ".a" takes the bank as a member. Otherwise, as with
    // "narration.vb", the path is the bank file itself.
    if (plan.archive.ends_with(".a")) {
        disc.add_archive_member(plan.archive, {plan.member, std::move(files.bank)});
    } else {
        disc.add_game_file(plan.archive, std::move(files.bank));
    }
    if (!stream_source.empty()) disc.add_game_file(stream_source, std::move(files.stream));
}

void add_voice(DemoDisc& disc, DemoRandom& random) {
    // Lines of 0.1 to 0.8 seconds at 22050 Hz.
    RecordingPool pool(random, disc.count(12, 40), 2205, 17640);
    const std::string archive = audio_root + "voice/stage00.a";
    std::vector<VoiceBankPlan> plans;
    if (disc.full_scale()) {
        // 424 banks of 60 lines and one of 36: the supported disc's 25476 voice lines.
        for (std::size_t b = 0; b < 425; ++b) {
            // Banks 7, 15, 23 and so on use version 1; the even-numbered banks, all of version 2,
            // have streamed lines.
            int version = b % 8 == 7 ? 1 : 2;
            // Fifty banks share an archive, so banks 0 to 424 fill "stage00.a" to "stage08.a".
            plans.push_back({audio_root + numbered("voice/stage%02zu.a", b / 50), numbered("vo%03zu.vb", b), version,
                             b == 424 ? 36u : 60u, version == 2 && b % 2 == 0});
        }
    } else {
        // Four banks cover the cases once each: version 1, version 2 with streamed lines, version
        // 2 without, and a version 1 bank that is a file of its own.
        plans = {{archive, "vo000.vb", 1, 3, false},
                 {archive, "vo001.vb", 2, 5, true},
                 {archive, "vo002.vb", 2, 3, false},
                 {audio_root + "voice/narration.vb", "narration.vb", 1, 2, false}};
    }
    // Ids 9 and 10 share a bank, so that its outputs are ordered by name, not by number.
    std::uint32_t id = 9;
    for (const VoiceBankPlan& plan : plans) {
        add_voice_bank(disc, random, pool, plan, id);
        // Leaves a gap of 991 ids after each bank, so line ids stay unique across banks: the first
        // small bank has 9, 10 and 11, and the next starts at 1003.
        id += static_cast<std::uint32_t>(plan.lines) + 991;
    }
}

void add_streams(DemoDisc& disc, DemoRandom& random) {
    const std::uint32_t channel_counts[] = {1, 2, 4, 8, 16};
    std::size_t files = disc.count(5, 58);
    for (std::size_t f = 0; f < files; ++f) {
        // The first five files take each channel count once, which is the entire small set; the
        // others are stereo.
        std::uint32_t channels = f < 5 ? channel_counts[f] : 2;
        // 3584 divides evenly by each channel count used, so the division loses nothing and all
        // channels together hold a whole multiple of 3584 samples. A draw of 3 with 4 channels
        // gives 2688 frames per channel.
        std::size_t frames = random.between(1, disc.full_scale() ? 40 : 4) * 3584 / channels;
        std::vector<std::vector<std::int16_t>> pcm;
        for (std::uint32_t c = 0; c < channels; ++c) {
            pcm.push_back(forge::synthetic_pcm(frames, static_cast<std::uint32_t>(random.next())));
        }
        std::string name = numbered("amb%02zu.str", f);
        std::string archive = audio_root + "stream/" + name;
        disc.add_game_file(archive, forge::write_stream_audio(pcm));
        Json asset = demo_asset(numbered("sound/streams/amb%02zu.wav", f), archive, name, "stream-wav-v1");
        asset["channels"] = channels;
        // The writer receives only the samples, so the asset entry is where this rate is stated.
        asset["rate"] = f % 2 ? 44100 : 32000;
        disc.add_asset(std::move(asset));
    }
}

}  // namespace

void add_demo_audio(DemoDisc& disc) {
    DemoRandom random = disc.random("audio");
    add_sound_banks(disc, random);
    // Full scale: 35 folders of 3 sequences and 20 samples (805 assets), and 10 + 9 looping assets.
    if (disc.full_scale()) {
        // Each folder yields one asset per sequence and one per sample: 35 * (3 + 20) = 805 here,
        // then 2 + 8 and 1 + 8 for the looping folders.
        add_music(disc, random, 2, std::vector<MusicFolder>(35, {3, 20}));
        add_music(disc, random, 1, {{2, 8}, {1, 8}});
    } else {
        // The odd count of 3 samples gives a program with an unpaired sample, and 4 samples give
        // full pairs only.
        add_music(disc, random, 2, {{3, 3}, {2, 4}});
        add_music(disc, random, 1, {{1, 2}});
    }
    add_voice(disc, random);
    add_streams(disc, random);
}

}  // namespace tessavon::setup::demo
