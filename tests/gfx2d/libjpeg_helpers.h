// Reference pictures for the decoder tests: encoded and decoded with the
// system's libjpeg-turbo.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

// The defaults describe a colour picture with 2 × 2 luma over 1 × 1 chroma, so one MCU covers 16 ×
// 16 pixels. h and v count only when components is 3; a grey picture keeps the library's own
// sampling.
struct EncodeOptions {
    int components = 3;  // 1 or 3
    int h = 2, v = 2;    // luma sampling; chroma is 1 × 1
    int quality = 85;
    // Zero writes no restart markers.
    int restartInterval = 0;  // in MCUs
    bool optimize = false;
    bool baseline = true;  // false allows 16-bit quantisation tables
    bool progressive = false;
    bool arithmetic = false;
};

// A deterministic photo-like picture: gradients, a hard edge, noise.
inline std::vector<uint8_t> MakePicture(int w, int h, int components, uint32_t seed = 1) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * components);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The state advances once per pixel and wraps modulo 2^32, so equal seeds give equal
            // pictures.
            s = s * 1664525u + 1013904223u;
            // Taken from the high bits, since the low bits of such a generator repeat quickly. The
            // range is -16 to 15.
            int noise = static_cast<int>((s >> 24) & 31) - 16;
            // The ramps reach 255 at the last column and row; the inner test avoids a division by
            // zero when a side is 1. The third entry jumps between 30 and 220 every 64 pixels
            // along the diagonal. With three entries, components may be at most 3.
            int base[3] = {(x * 255) / (w > 1 ? w - 1 : 1), (y * 255) / (h > 1 ? h - 1 : 1),
                           ((x + y) & 64) ? 220 : 30};
            if ((x / 5 + y / 7) % 9 == 0) base[0] = 255 - base[0];
            for (int c = 0; c < components; ++c) {
                int v = base[c] + noise;
                // Noise can leave the byte range, so it is clamped: 255 + 15 = 270 is stored as
                // 255.
                px[(static_cast<size_t>(y) * w + x) * components + c] =
                    static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return px;
}

inline std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& px, int w, int h,
                                       const EncodeOptions& o) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    err.emit_message = [](j_common_ptr, int) {};
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Starting from null and 0, the library allocates the buffer and grows it as needed; the
    // caller has to free it.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = o.components;
    c.in_color_space = o.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Needs in_color_space already set, and overwrites the other parameters, so each choice of the
    // caller's must follow it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, o.baseline ? TRUE : FALSE);
    if (o.components == 3) {
        c.comp_info[0].h_samp_factor = o.h;
        c.comp_info[0].v_samp_factor = o.v;
        for (int i = 1; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    }
    c.restart_interval = static_cast<unsigned>(o.restartInterval);
    c.optimize_coding = o.optimize ? TRUE : FALSE;
    c.arith_code = o.arithmetic ? TRUE : FALSE;
    c.dct_method = JDCT_ISLOW;
    if (o.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(px.data() + static_cast<size_t>(c.next_scanline) * w * o.components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // mem and size are final only after jpeg_finish_compress has flushed the output.
    std::vector<uint8_t> out(mem, mem + size);
    std::free(mem);
    return out;
}

// Decodes with the integer DCT and plain (replicating) upsampling: RGB or
// grey samples, 8 bits each. Warnings (a cut file) are tolerated.
inline std::vector<uint8_t> DecodeJpeg(const std::vector<uint8_t>& file, int* w, int* h, int* components) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    err.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&d);
    // The library reads straight from `file`, which must stay alive until decoding ends.
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header fills in defaults, so these settings go after it and before
    // jpeg_start_decompress.
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    d.out_color_space = d.num_components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_start_decompress(&d);
    *w = static_cast<int>(d.output_width);
    *h = static_cast<int>(d.output_height);
    *components = d.output_components;
    std::vector<uint8_t> out(static_cast<size_t>(*w) * *h * *components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.data() + static_cast<size_t>(d.output_scanline) * *w * *components;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

inline uint16_t Pack565(const uint8_t* rgb) {
    // Green keeps five bits, placed at bit 6, so bit 5 is always 0: white gives 0xFFDF, not
    // 0xFFFF.
    return static_cast<uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 3) << 6 | (rgb[2] >> 3));
}
