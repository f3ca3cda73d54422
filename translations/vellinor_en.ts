<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>AllResults</name>
    <message>
        <source>Vellinor</source>
        <extracomment>The program&apos;s name, as the title of its message boxes</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All results - Vellinor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter by domain or section (Ctrl+F)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows only the results whose domain or section holds this text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Free only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Free only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only names the storefront offers and no registry reports as registered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writes the rows shown to a CSV or JSON file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Puts the rows shown on the clipboard, in columns for a spreadsheet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No search yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 results for %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 results for %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JSON (*.json)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save results</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Details</name>
    <message>
        <source>Details of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Answer as &amp;received:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Answer as received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(none)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not given</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IANA id %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (IANA id %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>signed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not signed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Domain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registrar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created</source>
        <extracomment>The date the domain was registered</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changed</source>
        <extracomment>The date the registration was last changed</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expires</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <extracomment>The registry&apos;s status codes of the domain</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name servers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DNSSEC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source</source>
        <extracomment>Which registry service answered (RDAP, WHOIS or DNS)</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Asked</source>
        <extracomment>The time the registry was asked</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Answer as received:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(none)
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FindNames</name>
    <message>
        <source>Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 settled by zones, %2 asked</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NameRules</name>
    <message>
        <source>Domain name has to be at least 3 characters</source>
        <extracomment>The rule of the storefront for a name typed to search.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A domain name has no blanks or control characters in it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; has no place in a domain name, which holds only letters, digits, hyphens and dots.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A domain name needs at least one character.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be a label of a domain name, which holds 1 to 63 characters between its dots.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A domain name holds at most 253 characters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a valid domain name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; has no extension; watch a whole domain name, such as %1.com</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is watched already</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Notifier</name>
    <message>
        <source>%1 is free</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was taken again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is expiring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is in %2</source>
        <extracomment>%1 is the domain, %2 the name of its state at its registry (such as redemption)</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; expected to drop between %1 and %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open registration page</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Preferences</name>
    <message>
        <source>%1: %2 is not %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watch/DailyRequests is not a whole number above 0.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watch/Webhook must be an https address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a regular file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The preferences could not be written to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 set in the environment takes the place of the value here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> and </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Storefront host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reseller program id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Check the results at their registries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WHOIS servers file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Webhook</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preferences - Vellinor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HOST or HOST:PORT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the built-in table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Browse…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watch budget, requests a day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>https://… (none)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a program run with the name, old and new state</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Storefront &amp;host:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reseller &amp;program id:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;WHOIS servers file:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watch &amp;budget (requests a day):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web&amp;hook:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Co&amp;mmand:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Written to %1; they apply from the next search.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProgramOptions</name>
    <message>
        <source>USD (default), CAD, AUD, EUR or GBP, any letter case</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>text (default), json, or csv</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>send the queries through this HTTP proxy ([::1]:PORT for IPv6)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ask this storefront instead of the built-in one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>also trust the certificate authorities in this PEM file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the time-out of each query (default 20)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>search at most N names at once, 1 to 64 (default 4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>also read names from FILE, one a line (may be repeated)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>also search the names PATTERN makes, such as fast{a-z}{2} (may be repeated)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>also search WORD&apos;s domain hacks, such as delicio.us (may be repeated)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>print how many names the patterns and hacks make, and exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>refuse patterns that make more than N names together (default 100000)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>show no progress on standard error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>print only the results on offer (with --registry, also not registered)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>also ask the registries about each Common and International result</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ask only the registries about NAME under each of --tlds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>extensions for --registry-only, with commas (default com,net,org,info,biz,io,co,app,dev,xyz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>with the registry&apos;s verdicts, also show its whole record (registrar, dates, name servers) in text and its raw answer in JSON</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>take the registries&apos; addresses from this RDAP bootstrap file only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>take the WHOIS servers of extensions without RDAP from this file only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>answer as a Model Context Protocol server on standard input and output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>do not ask the registries about the results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>take a domain a held zone lists as registered, unasked (the default when vellinor-zone holds a zone)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ask the registries about every domain, also those the zones held list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The port in &quot;%1&quot; is not a number from 1 to 65535.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--tlds takes extensions such as com,net,org, not &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The proxy &quot;%1&quot; is not of the form HOST:PORT.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The time-out &quot;%1&quot; is not a number of seconds above 0 and at most 3600.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--max-names takes a whole number above 0, not &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--jobs takes a whole number from 1 to %1, not &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown option %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The option %1 needs a value.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--storefront takes HOST or HOST:PORT, not &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The storefront &quot;%1&quot; is not of the form HOST[:PORT].</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unexpected argument &quot;%1&quot;; the window takes no names (see --help).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown currency &quot;%1&quot;; use USD, CAD, AUD, EUR or GBP.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown format &quot;%1&quot;; use text, json or csv.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--tlds goes with --registry-only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--registry and --registry-only exclude each other.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--details goes with --registry or --registry-only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--zones and --no-zones exclude each other.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--count goes with --generate or --hacks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--mcp takes no names: the assistant asks for them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage: vellinor [options]
Finds available domain names.

Options:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage: vellinor-cli [options] NAME...
Searches the storefront for each NAME and prints the four result trees.
A NAME of &quot;-&quot; reads names from standard input, one a line; empty lines and lines
beginning with # are skipped. Names of the arguments come first, then those of
each --file, then those --generate and --hacks make. Results come out in the
order of the names.

Options:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>show this help and exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>show the version and exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Progress (names done, rate, time left) is shown on standard error when it is a
terminal and more than one name is searched.

Exit status: 0 when every query got a complete answer, 1 when any query failed
or timed out (or no storefront is set, or the results could not be written), 2 for
a usage error (unknown option, bad currency, a name that cannot be searched, a
--file that cannot be read, a pattern that does not parse or makes more than
--max-names), 130 when interrupted (Ctrl-C or SIGTERM).
With --registry-only: 0 when every domain has a verdict other than unknown,
1 otherwise, 2 for a usage error.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--zones goes with --registry, --registry-only or --mcp.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[options]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Displays help on commandline options.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QPA plugin. See QGuiApplication documentation for available options for each plugin.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path to the platform plugins.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Platform theme.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Additional plugins to load, can be specified multiple times.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window geometry for the main window, using the X11-syntax, like 100x100+50+50.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default window icon.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title of the first window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sets the application&apos;s layout direction to Qt::RightToLeft (debugging helper).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restores the application from an earlier session.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ResultModel</name>
    <message>
        <source>taken, back-order; the registry says not registered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>taken, back-order</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The %1 could not be saved to &quot;%2&quot;: %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Common</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>International</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Premium</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Smart Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Domain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Price</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Currency</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expires</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ResultTree</name>
    <message>
        <source>dollars</source>
        <extracomment>%1 is a currency&apos;s code (EUR) or the word &quot;dollars&quot;, %2 the code of the one asked.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Price in %1; prices were asked in %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>… and %1 more result not shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>… and %1 more results not shown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchMessages</name>
    <message>
        <source>No answer from the storefront</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incomplete answer from the storefront</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No storefront set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This copy of Vellinor has no storefront set. Start it with --storefront HOST, or build it with -DVELLINOR_STOREFRONT_HOST=HOST.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Watchlist</name>
    <message>
        <source>yyyy-MM-dd HH:mm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (no clear answer yet)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The registry check is turned off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vellinor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The watchlist cannot be opened: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Watched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Watch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watch&amp;list...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmHTTP</name>
    <message>
        <source>Vellinor</source>
        <extracomment>The program&apos;s name, as the title of its message boxes</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vellinor - Having trouble finding an available domain name? Not anymore!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use a proxy server?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Proxy server address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please type in a proxy server address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter proxy server port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching for %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Results for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No results yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search for a domain name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e.g. fastcars2009</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Domain name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name to search for, for example fastcars2009.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Currency</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Having trouble finding an available domain name? Not anymore!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use the search box to find available domain names. After the results have returned click once on a domain name to be provided with more details.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Results...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every result of the last search in one table (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Find Names Like This...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This page could not be opened in a browser. %1

%2

Copy the address to open it yourself.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> The proxy settings were not changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No proxy server address was given.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a proxy server address: an address is a host name or an IP address, without a scheme, a port, a path or blanks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No proxy server port was given.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a proxy server port: a port is a whole number from 1 to 65535.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No proxy: the queries go to the storefront directly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The queries go through the proxy %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching, Esc to stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No storefront set: choose one in Preferences (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prices asked in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search again in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Common Domains</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>International Domains</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Premium Domains</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Smart Search Domains</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 heading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registry: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registry: registered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registry: registered, expires %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registry: no answer (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Struck out: the storefront offers it, but the registry says it is registered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The storefront says taken, but the registry says not registered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registry: checking…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (registry: not registered)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open Registration Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy &amp;Domain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy &amp;Line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Check Registry Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The registry check is turned off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>D&amp;etails…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Registry: checking…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Finds available domain names.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No certificate authority could be read from &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vellinor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Some settings were left out:

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vellinor-cli</name>
    <message>
        <source>No name to search for.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No certificate could be read from %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--zones: no zone is held; import one with vellinor-zone import FILE.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The results could not be written: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 made names were left out by the name rules, the first %2</source>
        <extracomment>%1 is how many (more than one), %2 why the first of them was left out.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 made name was left out by the name rules, the first %2</source>
        <extracomment>%2 is why the one name was left out.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the zones held (%1) settled %2 domains; %3 were asked of the registries.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The names in %1 could not be read on: %2.</source>
        <extracomment>%1 is where the names come from: standard input or the file &quot;PATH&quot;.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>standard input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file %1 cannot be read: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it cannot be examined</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file %1 cannot be read: %2, not a file of names.</source>
        <extracomment>%2 says what the path is instead: a folder, a device.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pattern &quot;%1&quot; cannot be read %2.</source>
        <extracomment>%1 is the pattern, %2 where and why, in words of its own.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patterns make %1 names, more than %2; give --max-names a larger number to search them all.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patterns make %1 names, more than %2; give --max-names %3 to search them all.</source>
        <extracomment>%3 is the number of names made, written without commas, for --max-names.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--hacks takes a word of letters, digits and hyphens, not &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; ends in no extension that the registries&apos; tables know, so it makes no domain hack.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vellinor-pattern</name>
    <message>
        <source>a pattern is at most %1 bytes long</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an empty pattern makes no names</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a closing brace with no opening one (write }} for a brace)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this is not UTF-8 text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 repeats the part before it, and none is</source>
        <extracomment>%1 is a repeat as written: ? or {3}.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a part takes one repeat or ?, not two</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the brace opened here is not closed (write {{ for a brace)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a brace inside a part (write {{ for a brace)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an empty part {}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{file:PATH} is not taken here; use {words}, {prefix}, {suffix} or choices such as {fast,quick}</source>
        <extracomment>The words in braces are written as they are in a pattern: keep them.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a part repeats at most %1 times</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a part repeats at least once (leave it out for none)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the smaller number of repeats comes first, as in {2,4}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{file:PATH} names a file of words</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the word list &quot;%1&quot; cannot be read: %2</source>
        <extracomment>%1 is a file&apos;s path, %2 why it cannot be read.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an empty alternative (write ? after a part to make it optional)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{%1} is no part: the named parts are {words}, {prefix}, {suffix} and {file:PATH}; a choice of letters is written {%2} or with a range such as {a-z}</source>
        <extracomment>%1 is the word typed in braces, %2 its letters with commas between; the words in braces are written as they are in a pattern.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a class is written in lower case, as {a-z}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a class holds letters a-z, digits 0-9, ranges of them and - (first or last)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a range runs from a letter to a later letter, or from a digit to a later digit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>at character %1: %2</source>
        <extracomment>Where in the pattern the fault is, then the fault.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vellinor-watch</name>
    <message>
        <source>Usage: vellinor-watch COMMAND [options]
Watches taken domain names at their registries and tells you when they free up.

Commands:
  add NAME...                add names to the watchlist (checked at the next run)
  remove NAME...             take names off the watchlist, with their history
  list                       the names: state, expiry, drop window, last and next check
  history NAME               every answer and change recorded for NAME
  run                        run the checks as they fall due, until stopped
  run --once                 run the checks that are due, then exit (for a timer)

Options:
  --format FORMAT            list: text (default), json, or csv
  --proxy HOST:PORT          send the queries through this HTTP proxy
  --storefront HOST[:PORT]   the storefront whose registration page notifications open
  --ca-file FILE             also trust the certificate authorities in this PEM file
  --rdap-bootstrap FILE      take the registries&apos; addresses from this RDAP bootstrap file
  --quiet                    run: do not write each change on standard error
  -h, --help                 show this help and exit
  --version                  show the version and exit

Settings (Vellinor.conf, then preferences.conf beside it): Watch/DailyRequests (default
2000), Watch/Webhook (an https address), Watch/Command (a program run with the name, old
and new state), Watch/CommandTimeout (seconds it may run, default 30).

Exit status: 0 on success, 1 when the watchlist file cannot be used or a name to remove
is not watched, 2 for a usage error; run exits with 1 while another runner holds the list.
SIGTERM ends run after the write in progress, with 0.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vellinor-watch does not take %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no command; use add, remove, list, history or run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot;; use add, remove, list, history or run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--once goes with run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no name given to %1</source>
        <extracomment>%1 is the command: add, remove or history.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 takes no names</source>
        <extracomment>%1 is the command: list or run.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>history takes one name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not watched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is watched already</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no certificate could be read from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another runner took the watchlist over; stopping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another vellinor-watch or the Vellinor window runs the checks of this watchlist; nothing was checked</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vellinor-zone</name>
    <message>
        <source>Usage: vellinor-zone COMMAND [options]
Imports the registries&apos; zone files (gzipped or not) and answers from them: which names
a zone delegates, and which names dropped out of it from one day to the next.

Commands:
  import FILE...             read zone files into an index per zone and date (the
                             previous date&apos;s index is kept, older ones go)
  list                       the zones held: dates, serials, names and index sizes
  remove ZONE                take away every index of ZONE
  drops ZONE                 the names of ZONE&apos;s previous date missing from its newest
  drops OLD NEW              the names of zone file OLD missing from zone file NEW

Options:
  --zone ZONE                import: the zone of a file that has no SOA record
  --date YYYY-MM-DD          import: the file&apos;s date (default: from the SOA serial, else
                             the file&apos;s modification date)
  --format FORMAT            list: text (default), json, or csv
  --match PATTERN            drops: only names that fit a name pattern, such as
                             &apos;{a-z}{4}&apos; (see vellinor-cli --generate)
  --watch                    drops: add the names to the watchlist of vellinor-watch
  --max-names N              drops --watch: refuse more than N names (default 100000)
  --quiet                    import: print nothing on success
  -h, --help                 show this help and exit
  --version                  show the version and exit

Indexes live in Vellinor&apos;s folder of the user&apos;s data folder ($XDG_DATA_HOME, else
~/.local/share), under zones/. vellinor-cli --registry and --registry-only take a name
a held zone lists as registered without asking its registry (--no-zones: they ask).

Exit status: 0 on success, 1 when a file cannot be read, is damaged or truncated, a zone
is not held, or --watch would pass --max-names, 2 for a usage error.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no command; use import, list, remove or drops</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the zone %1 is not held (see vellinor-zone list)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the pattern &quot;%1&quot; does not parse %2</source>
        <extracomment>%2 says where and why, in words of its own.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>only one date of the zone %1 is held; import the next day&apos;s file first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is of the zone %2 and %3 of the zone %4; drops compare one zone</source>
        <extracomment>%1 and %3 are zone files, %2 and %4 their zones.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 names dropped, more than --max-names (%2); none was added to the watchlist (narrow them with --match, or raise --max-names)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 names added to the watchlist (%3 watched already, %4 not names the watchlist takes)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 names added to the watchlist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--max-names takes a whole number above 0, not &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--date takes a date as YYYY-MM-DD, not &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown format &quot;%1&quot;; use text, json or csv</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--zone and --date go with import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--match, --watch and --max-names go with drops</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--format goes with list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>import needs at least one zone file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>list takes no arguments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>remove takes one zone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>drops takes a zone held, or two zone files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot;; use import, list, remove or drops</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The zone file %1 cannot be read: %2.</source>
        <extracomment>%2 is the system&apos;s reason.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The zone file %1 is not a regular file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vellinor::FindNamesWindow</name>
    <message>
        <source>Find names - Vellinor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Free only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only domains no registry reports as registered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search &amp;Prices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Runs the storefront&apos;s search for the selected name in the main window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sa&amp;ve...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Domains found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pattern</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A pattern such as fast{a-z}{2} or get-?{words}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inserts %1 into the pattern.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More extensions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>more: de, shop, ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type a pattern, or put it together from the parts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pattern cannot be read %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 names under %2 extensions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>: %1 domains</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, more than %1 at once</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The registry check is turned off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 domains checked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1:%2 left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 names left out by the name rules</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>: %1 of %2 domains checked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JSON (*.json)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save domains</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vellinor</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vellinor::WatchlistWindow</name>
    <message>
        <source>&amp;Watch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Check now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watchlist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A domain name to watch, such as example.com</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>State</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expires</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watching %1; checking it now.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removed %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>never</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
