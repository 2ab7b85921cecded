// Picture files over libpng and giflib.  PNGs are 4-bit palette images with
// no filtering (a palette picture gains nothing from it) and run-length
// deflate; GIFs are GIF89a with a global 16-colour table, the looping
// extension, and one frame per call that stores only the rectangle that
// changed since the frame before, drawn over it (disposal "do not dispose").
//
// The encoders see only a descriptor or a stream of their own on the new file;
// the file itself and its name are pc/newfile's, so that a picture appears
// under its name whole or not at all.
#include "pc/picture.h"

#include <errno.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace {

int32_t fail_write_at = -1;
int32_t pictures_written = 0;  // picture_png and picture_gif_frame calls, for the fault above

// errno for a failure that may not have set one.
bool failed(int fallback)
{
    if (errno == 0) errno = fallback;
    return false;
}

// The injected fault: true (errno ENOSPC) when this picture is the one.
bool injected_fault()
{
    const bool hit = pictures_written == fail_write_at;
    ++pictures_written;
    if (hit) errno = ENOSPC;
    return hit;
}

// The output row of source row y: each pixel scale_x times.
void expand_row(const picture_image* img, int32_t y, int32_t left, int32_t count, uint8_t* out)
{
    const uint8_t* src = img->pixels + size_t(y) * size_t(img->width);
    int32_t k = 0;
    for (int32_t x = left; x < left + count; ++x) {
        const uint8_t c = uint8_t(src[x] & 0x0F);
        for (int32_t i = 0; i < img->scale_x; ++i) out[k++] = c;
    }
}

// The PNG row of source row y: two output pixels a byte, the left one in the
// high half, the last half of an odd width 0.  One pixel across is packed
// straight from the source, an even enlargement a whole byte at a time; an
// odd one goes through line, the row expanded.
void pack_row(const picture_image* img, int32_t y, uint8_t* line, uint8_t* packed)
{
    const uint8_t* src = img->pixels + size_t(y) * size_t(img->width);
    const int32_t w = img->width;
    if (img->scale_x == 1) {
        const int32_t pairs = w / 2;
        int32_t i = 0;
#ifdef __SSE2__
        // 32 pixels at a time: each 16-bit lane holds a pair, the left pixel
        // in its low byte, and becomes the pair's byte.
        const __m128i low = _mm_set1_epi16(0x000F), high = _mm_set1_epi16(0x0F00);
        for (; i + 16 <= pairs; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i + 16));
            const __m128i pa = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, low), 4),
                                            _mm_srli_epi16(_mm_and_si128(a, high), 8));
            const __m128i pb = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, low), 4),
                                            _mm_srli_epi16(_mm_and_si128(b, high), 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(packed + i), _mm_packus_epi16(pa, pb));
        }
#endif
        for (; i < pairs; ++i) packed[i] = uint8_t((src[2 * i] & 0x0F) << 4 | (src[2 * i + 1] & 0x0F));
        if (w & 1) packed[pairs] = uint8_t((src[w - 1] & 0x0F) << 4);
        return;
    }
    if (img->scale_x % 2 == 0) {
        const size_t per = size_t(img->scale_x / 2);
        for (int32_t x = 0; x < w; ++x, packed += per) memset(packed, (src[x] & 0x0F) * 0x11, per);
        return;
    }
    expand_row(img, y, 0, w, line);
    const int32_t out_w = w * img->scale_x, pairs = out_w / 2;
    for (int32_t i = 0; i < pairs; ++i) packed[i] = uint8_t(line[2 * i] << 4 | line[2 * i + 1]);
    if (out_w & 1) packed[pairs] = uint8_t(line[out_w - 1] << 4);
}

// libpng and zlib take their memory from one block kept for the program's
// pictures, given back whole at the end of each: an encoding asks for the
// same few hundred kilobytes every time, which the heap would hand back to
// the system and fault in again picture after picture.  What does not fit
// comes from the heap.
enum : size_t { ARENA_SIZE = size_t(1) << 20 };
alignas(16) uint8_t arena[ARENA_SIZE];
size_t arena_used = 0;

png_voidp arena_alloc(png_structp, png_alloc_size_t n)
{
    n = (n + 15) & ~png_alloc_size_t(15);
    if (n > ARENA_SIZE - arena_used) return malloc(n);
    void* p = arena + arena_used;
    arena_used += n;
    return p;
}

void arena_free(png_structp, png_voidp p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (b < arena || b >= arena + ARENA_SIZE) free(p);
}

// The PNG encoding proper.  Kept apart so that nothing but the two library
// records lives across the setjmp.
// libpng's own messages stay unsaid: a failure is told once, by the caller,
// in the system's words for the file.
[[noreturn]] void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void png_warned(png_structp, png_const_charp) {}

bool encode_png(FILE* f, const picture_image* img, uint8_t* line, uint8_t* packed)
{
    arena_used = 0;  // the last picture's blocks are all given back
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned,
                                                nullptr, arena_alloc, arena_free);
    if (png == nullptr) return failed(ENOMEM);
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return failed(ENOMEM);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return failed(EIO);
    }
    png_init_io(png, f);
    const uint32_t out_w = uint32_t(img->width * img->scale_x);
    const uint32_t out_h = uint32_t(img->height * img->scale_y);
    png_set_IHDR(png, info, out_w, out_h, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i].red = png_byte(img->palette[i] >> 16);
        colours[i].green = png_byte(img->palette[i] >> 8);
        colours[i].blue = png_byte(img->palette[i]);
    }
    png_set_PLTE(png, info, colours, 16);
    if (img->aspect_x != 0 && img->aspect_y != 0 && img->aspect_x != img->aspect_y) {
        // Pixels per unit: a pixel meant to be seen narrower than tall has
        // more of them across a unit.
        png_set_pHYs(png, info, img->aspect_y, img->aspect_x, PNG_RESOLUTION_UNKNOWN);
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // Long runs of one colour: run-length deflate is twice as fast as the
    // default and the files hardly larger.
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int32_t y = 0; y < img->height; ++y) {
        pack_row(img, y, line, packed);
        for (int32_t r = 0; r < img->scale_y; ++r) png_write_row(png, packed);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void close_gif(picture_file* pf)
{
    if (pf->gif != nullptr) {
        int error = 0;
        EGifCloseFile(static_cast<GifFileType*>(pf->gif), &error);  // closes its descriptor too
        pf->gif = nullptr;
    }
}

// Screen descriptor, global palette and the looping extension, before the first frame.
bool start_gif(picture_file* pf, const picture_image* img, int32_t out_w, int32_t out_h)
{
    GifFileType* gif = static_cast<GifFileType*>(pf->gif);
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i].Red = GifByteType(img->palette[i] >> 16);
        colours[i].Green = GifByteType(img->palette[i] >> 8);
        colours[i].Blue = GifByteType(img->palette[i]);
    }
    ColorMapObject* map = GifMakeMapObject(16, colours);
    if (map == nullptr) return failed(ENOMEM);
    EGifSetGifVersion(gif, true);
    const int put = EGifPutScreenDesc(gif, out_w, out_h, 4, 0, map);
    GifFreeMapObject(map);
    if (put != GIF_OK) return failed(EIO);
    static const GifByteType loop[3] = {1, 0, 0};  // sub-block 1: play count 0, for ever
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif, 3, loop) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK)
        return failed(EIO);
    pf->gif_width = out_w;
    pf->gif_height = out_h;
    pf->previous = static_cast<uint8_t*>(calloc(size_t(img->width) * size_t(img->height), 1));
    if (pf->previous == nullptr) return failed(ENOMEM);
    return true;
}

}  // namespace

void picture_fail_write_at(int32_t index)
{
    fail_write_at = index;
    pictures_written = 0;
}

bool picture_begin(picture_file* pf, const char* near, uint8_t kind, uint16_t delay_cs, bool new_name)
{
    memset(pf, 0, sizeof *pf);
    errno = 0;
    const bool begun =
        strcmp(near, "-") == 0 && !new_name
            ? newfile_begin_standard_output(&pf->file)
            : newfile_begin(&pf->file, near, new_name ? NEWFILE_NEW_NAME : NEWFILE_FOLLOW_LINKS);
    if (!begun) return failed(EIO);
    pf->kind = kind;
    pf->delay_cs = delay_cs;
    if (kind == PICTURE_GIF) {
        int error = 0;
        const int fd = fcntl(pf->file.fd, F_DUPFD_CLOEXEC, 0);
        pf->gif = fd >= 0 ? EGifOpenFileHandle(fd, &error) : nullptr;
        if (pf->gif == nullptr) {
            if (fd >= 0) close(fd);
            const int saved = errno;
            picture_abandon(pf);
            errno = saved;
            return failed(ENOMEM);
        }
    }
    return true;
}

bool picture_png(picture_file* pf, const picture_image* img)
{
    errno = 0;
    const size_t out_w = size_t(img->width) * size_t(img->scale_x);
    uint8_t* line = static_cast<uint8_t*>(malloc(out_w + 1));
    uint8_t* packed = static_cast<uint8_t*>(malloc(out_w / 2 + 1));
    FILE* f = line && packed && !pf->written ? newfile_stream(&pf->file) : nullptr;
    bool ok = f != nullptr && !injected_fault();
    if (ok) ok = encode_png(f, img, line, packed);
    if (f != nullptr) {
        const int saved = errno;
        const bool closed = fclose(f) == 0;
        pf->written = true;
        if (!ok)
            errno = saved;
        else if (!closed)
            ok = false;  // the last buffered bytes could not be written
    }
    free(line);
    free(packed);
    if (!ok) {
        const int saved = errno ? errno : EIO;
        picture_abandon(pf);
        errno = saved;
        return false;
    }
    return true;
}

bool picture_gif_frame(picture_file* pf, const picture_image* img)
{
    errno = 0;
    GifFileType* gif = static_cast<GifFileType*>(pf->gif);
    const int32_t out_w = img->width * img->scale_x, out_h = img->height * img->scale_y;
    bool ok = gif != nullptr && !injected_fault();
    if (ok && pf->frames == 0) ok = start_gif(pf, img, out_w, out_h);
    if (ok && (out_w != pf->gif_width || out_h != pf->gif_height)) {
        errno = EINVAL;
        ok = false;
    }
    // The changed rectangle in source pixels; the first frame is whole.
    int32_t left = 0, top = 0, right = img->width - 1, bottom = img->height - 1;
    if (ok && pf->frames > 0) {
        left = img->width;
        top = img->height;
        right = bottom = -1;
        for (int32_t y = 0; y < img->height; ++y) {
            const uint8_t* a = img->pixels + size_t(y) * size_t(img->width);
            const uint8_t* b = pf->previous + size_t(y) * size_t(img->width);
            for (int32_t x = 0; x < img->width; ++x) {
                if ((a[x] & 0x0F) == b[x]) continue;
                if (x < left) left = x;
                if (x > right) right = x;
                if (y < top) top = y;
                bottom = y;
            }
        }
        if (right < 0) left = top = right = bottom = 0;  // unchanged: one pixel, as it was
    }
    uint8_t* line = ok ? static_cast<uint8_t*>(malloc(size_t(out_w))) : nullptr;
    if (ok && line == nullptr) ok = failed(ENOMEM);
    if (ok) {
        GraphicsControlBlock gcb;
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = pf->delay_cs;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        const int32_t w = right - left + 1;
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK &&
             EGifPutImageDesc(gif, left * img->scale_x, top * img->scale_y, w * img->scale_x,
                              (bottom - top + 1) * img->scale_y, false, nullptr) == GIF_OK;
        for (int32_t y = top; ok && y <= bottom; ++y) {
            expand_row(img, y, left, w, line);
            for (int32_t r = 0; ok && r < img->scale_y; ++r)
                ok = EGifPutLine(gif, line, w * img->scale_x) == GIF_OK;
        }
        if (!ok) failed(EIO);
    }
    free(line);
    if (!ok) {
        const int saved = errno ? errno : EIO;
        picture_abandon(pf);
        errno = saved;
        return false;
    }
    const size_t n = size_t(img->width) * size_t(img->height);
    for (size_t i = 0; i < n; ++i) pf->previous[i] = uint8_t(img->pixels[i] & 0x0F);
    ++pf->frames;
    return true;
}

bool picture_close(picture_file* pf)
{
    if (pf->kind == PICTURE_GIF && pf->gif != nullptr) {
        errno = 0;
        int error = 0;
        const bool ok =
            pf->frames > 0 && EGifCloseFile(static_cast<GifFileType*>(pf->gif), &error) == GIF_OK;
        if (pf->frames > 0) pf->gif = nullptr;
        if (!ok) {
            const int saved = errno ? errno : (pf->frames > 0 ? EIO : EINVAL);
            picture_abandon(pf);
            errno = saved;
            return false;
        }
    }
    if (pf->kind == PICTURE_PNG && !pf->written) {  // a PNG never written
        picture_abandon(pf);
        errno = EINVAL;
        return false;
    }
    free(pf->previous);
    pf->previous = nullptr;
    pf->closed = pf->file.state != NEWFILE_NONE;
    return pf->closed;
}

bool picture_commit(picture_file* pf, const char* path, bool replace)
{
    if (!pf->closed || pf->file.state == NEWFILE_NONE || pf->gif != nullptr) {
        errno = EINVAL;
        return false;
    }
    if (replace ? !newfile_commit(&pf->file) : !newfile_commit_new(&pf->file, path)) return false;
    pf->kind = PICTURE_NONE;
    pf->closed = false;
    return true;
}

bool picture_commit_all(picture_file* const* files, int32_t count, int32_t* failed)
{
    enum : int32_t { SET_MAX = 256 };
    newfile_rec* set[SET_MAX] = {};
    *failed = 0;
    for (int32_t i = 0; i < count; ++i) {
        picture_file* pf = files[i];
        if (i >= SET_MAX || !pf->closed || pf->file.state == NEWFILE_NONE || pf->gif != nullptr) {
            *failed = i;
            errno = EINVAL;
            return false;
        }
        set[i] = &pf->file;
    }
    if (!newfile_commit_all(set, count, failed)) return false;
    for (int32_t i = 0; i < count; ++i) {
        files[i]->kind = PICTURE_NONE;
        files[i]->closed = false;
    }
    return true;
}

void picture_abandon(picture_file* pf)
{
    close_gif(pf);
    newfile_discard(&pf->file);
    pf->closed = false;
    free(pf->previous);
    pf->previous = nullptr;
    pf->kind = PICTURE_NONE;
}
