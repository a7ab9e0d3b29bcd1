/*
 * Turns interleaved 16-bit samples into a complete Ogg Vorbis file in memory. EncodeOggVorbis
 * writes the three header packets, feeds the encoder in small portions and calls Drain after each,
 * which moves finished blocks through packets into pages. Pages are appended to the file in the
 * order the stream yields them.
 */
#include "tools/databuild/ogg_file.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace {

constexpr int kSerialNumber = 0x4B50;  // one logical stream; fixed so output repeats
constexpr int32_t kFramesPerWrite = 1024;

void AppendPage(std::vector<uint8_t>& file, const ogg_page& page) {
    file.insert(file.end(), page.header, page.header + page.header_len);
    file.insert(file.end(), page.body, page.body + page.body_len);
}

// Hands the encoder's finished blocks to the stream and its full pages to the file.
void Drain(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream, std::vector<uint8_t>& file) {
    ogg_packet packet;
    ogg_page page;
    // One write may complete no block or several, so each level loops until it runs dry. Pages
    // come out here only once full; the rest waits in the stream for a later call or the final
    // flush.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page))
                AppendPage(file, page);
        }
    }
}

}  // namespace

std::vector<uint8_t> EncodeOggVorbis(int32_t samplesPerSecond, int32_t channels, const std::vector<int16_t>& samples,
                                     float quality, int32_t serialNumber) {
    std::vector<uint8_t> file;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, samplesPerSecond, quality) != 0) {
        vorbis_info_clear(&info);
        return file;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kSerialNumber + serialNumber);

    ogg_packet identification, comments, codebooks;
    // A decoder needs these three packets first and in this order.
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    // The audio starts on a page of its own.
    while (ogg_stream_flush(&stream, &page))
        AppendPage(file, page);

    // Samples left over that do not fill a frame of all channels are dropped.
    const size_t frames = samples.size() / size_t(channels);
    for (size_t start = 0; start < frames; start += kFramesPerWrite) {
        const int32_t count = int32_t(std::min<size_t>(kFramesPerWrite, frames - start));
        float** input = vorbis_analysis_buffer(&dsp, count);
        // The encoder wants one float array per channel in -1 to 1, so the samples are separated
        // and scaled: -32768 becomes -1.0 and 16384 becomes 0.5.
        for (int32_t i = 0; i < count; ++i) {
            for (int32_t c = 0; c < channels; ++c)
                input[c][i] = float(samples[(start + size_t(i)) * size_t(channels) + size_t(c)]) / 32768.0f;
        }
        vorbis_analysis_wrote(&dsp, count);
        Drain(dsp, block, stream, file);
    }
    // Writing zero frames marks the end of the stream. The encoder then releases the blocks it was
    // holding back and flags the last packet.
    vorbis_analysis_wrote(&dsp, 0);
    Drain(dsp, block, stream, file);
    while (ogg_stream_flush(&stream, &page))
        AppendPage(file, page);

    // The info goes last because the encoder state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return file;
}
