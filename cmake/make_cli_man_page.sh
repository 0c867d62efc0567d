#!/bin/sh
# Makes the manual page of plk-cli with help2man from the program's own help
# texts: the main --help and --version, and a section with the --help of
# every subcommand (and of their subcommands), so that the page tells exactly
# the options the program has.
#
# usage: make_cli_man_page.sh HELP2MAN PLK_CLI OUTPUT
set -eu
HELP2MAN=$1
CLI=$2
OUT=$3
INCLUDE=$(mktemp)
trap 'rm -f "$INCLUDE"' EXIT

# The names listed under "SUBCOMMANDS:" in a help text.
subcommands() {
  "$CLI" "$@" --help | awk '
    /^[A-Za-z]+:/ { in_list = ($0 ~ /^SUBCOMMANDS:/ || $0 ~ /^Subcommands:/); next }
    in_list && NF > 0 && /^  [a-z]/ { print $1 }'
}

# One subsection per subcommand: its help text as it is shown, escaped for
# roff (backslashes, and a leading dot or quote that would be a request).
describe() {
  for name in $(subcommands "$@"); do
    printf '.SS "plk-cli %s"\n.nf\n' "$(echo "$* $name" | sed 's/^ //')"
    "$CLI" "$@" "$name" --help | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
    printf '.fi\n'
    describe "$@" "$name"
  done
}

{
  printf '[SUBCOMMANDS]\nEach subcommand has its own options; plk-cli SUBCOMMAND --help shows them.\n'
  describe
  cat <<'PAGE'
[EXAMPLES]
A pipeline: a compressed list read from standard input, the result written
to standard output once the job is complete (the messages go to standard
error):
.PP
.nf
zcat list.gz | plk-cli dedupe - -o - | gzip > clean.gz
.fi
.PP
A run that ends with one line of JSON for a script (the fields are listed
under \fB\-\-summary\fR):
.PP
.nf
plk-cli exclude list.txt unsubscribed.txt -o kept.txt --summary json
.fi
[FILES]
.TP
.I ~/.config/Quillfen/Postlark.toml
The settings (\fB$XDG_CONFIG_HOME\fR); the wizard \fBplk\fR keeps its choices there too.
.TP
.I ~/.local/share/Quillfen/Postlark/
The domain lists \fIZones.txt\fR, \fIdomains.txt\fR and \fImaildomains.txt\fR (\fB$XDG_DATA_HOME\fR).
.TP
.I LIST.plkcache
The parsed-list cache beside each list that was read.
.TP
.I $TMPDIR/plk-tmp-PID-XXXXXXXX
A result being written, or a copy of a list read from standard input, a pipe or a device;
a run removes those that ended runs of its user left behind.
[SEE ALSO]
.BR plk (1)
PAGE
} > "$INCLUDE"

"$HELP2MAN" --no-info --no-discard-stderr --section=1 \
  --name="clean and reshape e-mail mailing lists" --include="$INCLUDE" --output="$OUT" "$CLI"
