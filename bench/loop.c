/* The same rewrite as a plain getchar/putchar loop over stdio, with its
 * default buffers, for comparison. */
#include <stdio.h>

static int is_hex_digit(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

/* The next character with DOS text rules: CR dropped, Ctrl-Z the end. */
static int get(void)
{
    int c;
    while ((c = getchar()) == '\r')
        ;
    return c == 0x1A ? EOF : c;
}

static void put(int c)
{
    if (c == '\n')
        putchar('\r');
    putchar(c);
}

int main(void)
{
    int c;
    while ((c = get()) != EOF) {
        if (c != '#') {
            put(c);
            continue;
        }
        putchar('0');
        while (is_hex_digit(c = get()))
            putchar(c);
        putchar('H');
        if (c == EOF)
            break;
        put(c);
    }
    return 255;
}
