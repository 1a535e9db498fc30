/*
 * The floor: a measuring stick for the benchmark, not a second game.
 *
 * It makes exactly the system calls the game is obliged to make (one write
 * per script entry, reads into one buffer as large as the game's, of
 * STANDARD_INPUT_CAPACITY bytes, one draw of random bytes) and does no more work than it needs to tell a number from a
 * non-number: ASCII white space only, no UTF-8 check, no error reports. What
 * the game spends beyond this program is the game's own overhead.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <unistd.h>

#include "game.h"

static char buffer[STANDARD_INPUT_CAPACITY];
static size_t start, end;

static void say(const char* text, size_t length) {
    if (write(1, text, length) < 0) {
        exit(101);
    }
}

#define SAY(entry) say(entry, sizeof entry - 1)

/* Reads one line, line feed included, into a buffer grown with realloc. */
static size_t read_line(char** line, size_t* capacity) {
    size_t size = 0;
    for (;;) {
        if (start == end) {
            ssize_t count = read(0, buffer, sizeof buffer);
            if (count <= 0) {
                return size;
            }
            start = 0;
            end = (size_t)count;
        }
        char* from = buffer + start;
        char* feed = memchr(from, '\n', end - start);
        size_t taken = feed ? (size_t)(feed - from) + 1 : end - start;
        if (size + taken > *capacity) {
            *capacity = (size + taken) * 2;
            *line = realloc(*line, *capacity);
        }
        memcpy(*line + size, from, taken);
        size += taken;
        start += taken;
        if (feed) {
            return size;
        }
    }
}

static int is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int main(void) {
    for (size_t index = 0; index < sizeof opening_scene / sizeof opening_scene[0]; ++index) {
        say(opening_scene[index], strlen(opening_scene[index]));
    }
    uint32_t drawn = 0;
    if (getrandom(&drawn, sizeof drawn, 0) != sizeof drawn) {
        return 101;
    }
    /* A measuring stick may take the small modulo bias the game avoids. */
    const uint32_t secret = SECRET_LOW + drawn % (SECRET_HIGH - SECRET_LOW);
    char* line = NULL;
    size_t capacity = 0;
    char text[256];
    for (;;) {
        SAY(prompt_line);
        size_t size = read_line(&line, &capacity);
        size_t first = 0;
        while (first < size && is_space(line[first])) {
            ++first;
        }
        while (size > first && is_space(line[size - 1])) {
            --size;
        }
        const char* digits = line + first;
        size_t count = size - first;
        if (count > 0 && digits[0] == '+') {
            ++digits;
            --count;
        }
        uint64_t value = 0;
        int number = count > 0;
        for (size_t at = 0; at < count && number; ++at) {
            number = digits[at] >= '0' && digits[at] <= '9';
            value = value * 10 + (uint64_t)(digits[at] - '0');
            number = number && value <= UINT32_MAX;
        }
        if (!number) {
            SAY("\n");
            size_t length = sizeof fumbled_entry_before - 1;
            char* fumbled = malloc(length + (size - first) + sizeof fumbled_entry_after);
            memcpy(fumbled, fumbled_entry_before, length);
            memcpy(fumbled + length, line + first, size - first);
            memcpy(fumbled + length + (size - first), fumbled_entry_after, sizeof fumbled_entry_after);
            say(fumbled, length + (size - first) + sizeof fumbled_entry_after - 1);
            SAY("\n");
            SAY(barrel_line);
            SAY(game_over_line);
            return 0;
        }
        say(text, (size_t)snprintf(text, sizeof text, "%s%u%s", entered_number_before, (unsigned)value,
                                   entered_number_after));
        SAY("\n");
        SAY(bomb_whirr);
        SAY("\n");
        if (value == secret) {
            SAY(correct_line);
            SAY(relief_line);
            SAY("\n");
            SAY(the_end_line);
            SAY(thanks_line);
            return 0;
        }
        if (value > secret) {
            SAY(too_high_line);
            SAY("\n");
            SAY(retry_after_high);
        } else {
            SAY(too_low_line);
            SAY("\n");
            SAY(retry_after_low);
        }
        SAY("\n");
    }
}
