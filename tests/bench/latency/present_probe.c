/* Preloaded into ffplay (LD_PRELOAD): at every SDL_RenderPresent, reads back one line of the picture
 * about to be presented, samples the bar-code blocks on it, presents, and then writes
 * "<CLOCK_MONOTONIC us> <level> ... <level>" to the file PARLIVO_PRESENT_LOG names. So the time is
 * taken when the picture has been handed to the screen, after the player's own pacing.
 * PARLIVO_PRESENT_LINE (pixels from the top, default 16) and PARLIVO_PRESENT_BLOCKS (default 40)
 * say where the blocks are. SDL is reached through dlsym: no SDL headers are needed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Renderer SDL_Renderer;
typedef struct {
    int x, y, w, h;
} ProbeRect;

#define ARGB8888 0x16362004u /* SDL_PIXELFORMAT_ARGB8888 */
#define MAX_WIDTH 8192

static FILE* out;
static int line = 16;
static int blocks = 40;
static uint8_t pixels[MAX_WIDTH * 4];

static int64_t now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

static void open_log(void) {
    const char* path = getenv("PARLIVO_PRESENT_LOG");
    const char* l = getenv("PARLIVO_PRESENT_LINE");
    const char* b = getenv("PARLIVO_PRESENT_BLOCKS");
    if (l) line = atoi(l);
    if (b) blocks = atoi(b);
    if (blocks < 1 || blocks > 256) blocks = 40;
    out = path ? fopen(path, "w") : NULL;
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real_present)(SDL_Renderer*);
    static int (*output_size)(SDL_Renderer*, int*, int*);
    static int (*read_pixels)(SDL_Renderer*, const ProbeRect*, uint32_t, void*, int);
    if (!real_present) {
        real_present = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
        output_size = (int (*)(SDL_Renderer*, int*, int*))dlsym(RTLD_NEXT, "SDL_GetRendererOutputSize");
        read_pixels = (int (*)(SDL_Renderer*, const ProbeRect*, uint32_t, void*, int))dlsym(
            RTLD_NEXT, "SDL_RenderReadPixels");
        open_log();
    }
    int levels[256];
    int have = 0;
    int w = 0, h = 0;
    if (out && output_size && read_pixels && output_size(renderer, &w, &h) == 0 && w > 0 &&
        w <= MAX_WIDTH && line < h) {
        ProbeRect r = {0, line, w, 1};
        if (read_pixels(renderer, &r, ARGB8888, pixels, w * 4) == 0) {
            for (int k = 0; k < blocks; ++k) {
                int from = (4 * k + 1) * w / (4 * blocks);
                int to = (4 * k + 3) * w / (4 * blocks);
                if (to <= from) to = from + 1;
                int sum = 0;
                for (int x = from; x < to; ++x)
                    sum += pixels[x * 4 + 1]; /* green, in memory order B G R A */
                levels[k] = sum / (to - from);
            }
            have = 1;
        }
    }
    real_present(renderer);
    if (have) {
        const int64_t t = now_us();
        fprintf(out, "%lld", (long long)t);
        for (int k = 0; k < blocks; ++k)
            fprintf(out, " %d", levels[k]);
        fputc('\n', out);
        fflush(out);
    } else if (out) {
        fprintf(out, "%lld\n", (long long)now_us());
        fflush(out);
    }
}
