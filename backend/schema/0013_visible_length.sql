-- Short texts are bounded as users count them: a character is what they
-- see (an emoji sequence, a flag, a letter with its accents), as the client
-- counts with the Unicode grapheme rules. Those rules need tables this
-- database lacks, so app.visible_length never counts more than they do: it
-- drops every code point that can join the one before it (extending and
-- spacing marks, joiners, variation selectors, skin tones, tags, Hangul
-- jamo) or the one after it (prepended signs), the code point after a
-- zero-width joiner, the second of each pair of regional indicators and the
-- line feed after a carriage return, and counts what is left. The class is
-- the set the client's Qt tables give, checked whole by the schema tests.
-- A code point bound beside it keeps the stored size in check.
create or replace function app.visible_length(p_text text) returns integer
language sql immutable strict parallel safe as $$
    select char_length(
        regexp_replace(
            regexp_replace(
                regexp_replace(replace(p_text, E'\r\n', E'\r'), '\u200d.', '', 'g'),
                '[\U0001f1e6-\U0001f1ff]{2}', 'r', 'g'),
            '[' ||
                '\u0300-\u036f\u0483-\u0489\u0591-\u05bd\u05bf\u05c1-\u05c2\u05c4-\u05c5\u05c7\u0600-\u0605' ||
                '\u0610-\u061a\u064b-\u065f\u0670\u06d6-\u06dd\u06df-\u06e4\u06e7-\u06e8\u06ea-\u06ed\u070f\u0711' ||
                '\u0730-\u074a\u07a6-\u07b0\u07eb-\u07f3\u07fd\u0816-\u0819\u081b-\u0823\u0825-\u0827' ||
                '\u0829-\u082d\u0859-\u085b\u0890-\u0891\u0898-\u089f\u08ca-\u0903\u093a-\u093c\u093e-\u094f' ||
                '\u0951-\u0957\u0962-\u0963\u0981-\u0983\u09bc\u09be-\u09c4\u09c7-\u09c8\u09cb-\u09cd\u09d7' ||
                '\u09e2-\u09e3\u09fe\u0a01-\u0a03\u0a3c\u0a3e-\u0a42\u0a47-\u0a48\u0a4b-\u0a4d\u0a51\u0a70-\u0a71' ||
                '\u0a75\u0a81-\u0a83\u0abc\u0abe-\u0ac5\u0ac7-\u0ac9\u0acb-\u0acd\u0ae2-\u0ae3\u0afa-\u0aff' ||
                '\u0b01-\u0b03\u0b3c\u0b3e-\u0b44\u0b47-\u0b48\u0b4b-\u0b4d\u0b55-\u0b57\u0b62-\u0b63\u0b82' ||
                '\u0bbe-\u0bc2\u0bc6-\u0bc8\u0bca-\u0bcd\u0bd7\u0c00-\u0c04\u0c3c\u0c3e-\u0c44\u0c46-\u0c48' ||
                '\u0c4a-\u0c4d\u0c55-\u0c56\u0c62-\u0c63\u0c81-\u0c83\u0cbc\u0cbe-\u0cc4\u0cc6-\u0cc8' ||
                '\u0cca-\u0ccd\u0cd5-\u0cd6\u0ce2-\u0ce3\u0d00-\u0d03\u0d3b-\u0d3c\u0d3e-\u0d44\u0d46-\u0d48' ||
                '\u0d4a-\u0d4e\u0d57\u0d62-\u0d63\u0d81-\u0d83\u0dca\u0dcf-\u0dd4\u0dd6\u0dd8-\u0ddf\u0df2-\u0df3' ||
                '\u0e31\u0e34-\u0e3a\u0e47-\u0e4e\u0eb1\u0eb3-\u0ebc\u0ec8-\u0ecd\u0f18-\u0f19\u0f35\u0f37\u0f39' ||
                '\u0f3e-\u0f3f\u0f71-\u0f84\u0f86-\u0f87\u0f8d-\u0f97\u0f99-\u0fbc\u0fc6\u102d-\u1037' ||
                '\u1039-\u103e\u1056-\u1059\u105e-\u1060\u1071-\u1074\u1082\u1084-\u1086\u108d\u109d\u1100-\u11ff' ||
                '\u135d-\u135f\u1712-\u1715\u1732-\u1734\u1752-\u1753\u1772-\u1773\u17b4-\u17d3\u17dd' ||
                '\u180b-\u180d\u180f\u1885-\u1886\u18a9\u1920-\u192b\u1930-\u193b\u1a17-\u1a1b\u1a55-\u1a5e\u1a60' ||
                '\u1a62\u1a65-\u1a7c\u1a7f\u1ab0-\u1ace\u1b00-\u1b04\u1b34-\u1b44\u1b6b-\u1b73\u1b80-\u1b82' ||
                '\u1ba1-\u1bad\u1be6-\u1bf3\u1c24-\u1c37\u1cd0-\u1cd2\u1cd4-\u1ce8\u1ced\u1cf4\u1cf7-\u1cf9' ||
                '\u1dc0-\u1dff\u200c-\u200d\u20d0-\u20f0\u2cef-\u2cf1\u2d7f\u2de0-\u2dff\u302a-\u302f' ||
                '\u3099-\u309a\ua66f-\ua672\ua674-\ua67d\ua69e-\ua69f\ua6f0-\ua6f1\ua802\ua806\ua80b\ua823-\ua827' ||
                '\ua82c\ua880-\ua881\ua8b4-\ua8c5\ua8e0-\ua8f1\ua8ff\ua926-\ua92d\ua947-\ua953\ua960-\ua983' ||
                '\ua9b3-\ua9c0\ua9e5\uaa29-\uaa36\uaa43\uaa4c-\uaa4d\uaa7c\uaab0\uaab2-\uaab4\uaab7-\uaab8' ||
                '\uaabe-\uaabf\uaac1\uaaeb-\uaaef\uaaf5-\uaaf6\uabe3-\uabea\uabec-\uabed\ud7b0-\ud7ff\ufb1e' ||
                '\ufe00-\ufe0f\ufe20-\ufe2f\uff9e-\uff9f\U000101fd\U000102e0\U00010376-\U0001037a' ||
                '\U00010a01-\U00010a03\U00010a05-\U00010a06\U00010a0c-\U00010a0f\U00010a38-\U00010a3a\U00010a3f' ||
                '\U00010ae5-\U00010ae6\U00010d24-\U00010d27\U00010eab-\U00010eac\U00010f46-\U00010f50' ||
                '\U00010f82-\U00010f85\U00011000-\U00011002\U00011038-\U00011046\U00011070\U00011073-\U00011074' ||
                '\U0001107f-\U00011082\U000110b0-\U000110ba\U000110bd\U000110c2\U000110cd\U00011100-\U00011102' ||
                '\U00011127-\U00011134\U00011145-\U00011146\U00011173\U00011180-\U00011182\U000111b3-\U000111c0' ||
                '\U000111c2-\U000111c3\U000111c9-\U000111cc\U000111ce-\U000111cf\U0001122c-\U00011237\U0001123e' ||
                '\U000112df-\U000112ea\U00011300-\U00011303\U0001133b-\U0001133c\U0001133e-\U00011344' ||
                '\U00011347-\U00011348\U0001134b-\U0001134d\U00011357\U00011362-\U00011363\U00011366-\U0001136c' ||
                '\U00011370-\U00011374\U00011435-\U00011446\U0001145e\U000114b0-\U000114c3\U000115af-\U000115b5' ||
                '\U000115b8-\U000115c0\U000115dc-\U000115dd\U00011630-\U00011640\U000116ab-\U000116b7' ||
                '\U0001171d-\U0001171f\U00011722-\U0001172b\U0001182c-\U0001183a\U00011930-\U00011935' ||
                '\U00011937-\U00011938\U0001193b-\U00011943\U000119d1-\U000119d7\U000119da-\U000119e0\U000119e4' ||
                '\U00011a01-\U00011a0a\U00011a33-\U00011a3e\U00011a47\U00011a51-\U00011a5b\U00011a84-\U00011a99' ||
                '\U00011c2f-\U00011c36\U00011c38-\U00011c3f\U00011c92-\U00011ca7\U00011ca9-\U00011cb6' ||
                '\U00011d31-\U00011d36\U00011d3a\U00011d3c-\U00011d3d\U00011d3f-\U00011d47\U00011d8a-\U00011d8e' ||
                '\U00011d90-\U00011d91\U00011d93-\U00011d97\U00011ef3-\U00011ef6\U00016af0-\U00016af4' ||
                '\U00016b30-\U00016b36\U00016f4f\U00016f51-\U00016f87\U00016f8f-\U00016f92\U00016fe4' ||
                '\U00016ff0-\U00016ff1\U0001bc9d-\U0001bc9e\U0001cf00-\U0001cf2d\U0001cf30-\U0001cf46' ||
                '\U0001d165-\U0001d169\U0001d16d-\U0001d172\U0001d17b-\U0001d182\U0001d185-\U0001d18b' ||
                '\U0001d1aa-\U0001d1ad\U0001d242-\U0001d244\U0001da00-\U0001da36\U0001da3b-\U0001da6c\U0001da75' ||
                '\U0001da84\U0001da9b-\U0001da9f\U0001daa1-\U0001daaf\U0001e000-\U0001e006\U0001e008-\U0001e018' ||
                '\U0001e01b-\U0001e021\U0001e023-\U0001e024\U0001e026-\U0001e02a\U0001e130-\U0001e136\U0001e2ae' ||
                '\U0001e2ec-\U0001e2ef\U0001e8d0-\U0001e8d6\U0001e944-\U0001e94a\U0001f3fb-\U0001f3ff' ||
                '\U000e0020-\U000e007f\U000e0100-\U000e01ef' || ']', '', 'g'))
$$;

-- The client keeps a field within both bounds before it writes.
create or replace function app.fits_limit(p_text text, p_characters integer, p_code_points integer)
returns boolean
language sql immutable parallel safe as $$
    select p_text is null or (char_length(p_text) <= p_code_points and app.visible_length(p_text) <= p_characters)
$$;

alter table public.users drop constraint users_display_name_check;
alter table public.users add constraint users_display_name_check
    check (app.fits_limit(display_name, 25, 400));
alter table public.users drop constraint users_headline_check;
alter table public.users add constraint users_headline_check
    check (app.fits_limit(headline, 50, 800));

-- Names and reasons keep their bounds, counted the same way; rows stored
-- before keep what they hold.
alter table public.servers drop constraint servers_name_length;
alter table public.servers add constraint servers_name_length
    check (btrim(name) <> '' and app.fits_limit(btrim(name), 100, 1600)) not valid;
alter table public.channels drop constraint channels_name_length;
alter table public.channels add constraint channels_name_length
    check (btrim(name) <> '' and app.fits_limit(btrim(name), 100, 1600)) not valid;
alter table public.channels drop constraint channels_description_length;
alter table public.channels add constraint channels_description_length
    check (app.fits_limit(description, 1024, 16384)) not valid;
alter table public.channel_categories drop constraint channel_categories_name_length;
alter table public.channel_categories add constraint channel_categories_name_length
    check (app.fits_limit(name, 100, 1600)) not valid;
alter table public.server_roles drop constraint server_roles_name_length;
alter table public.server_roles add constraint server_roles_name_length
    check (app.fits_limit(name, 100, 1600)) not valid;
alter table public.server_bans drop constraint server_bans_reason_length;
alter table public.server_bans add constraint server_bans_reason_length
    check (app.fits_limit(reason, 512, 8192)) not valid;
