-- Demo data for local runs: three accounts (password "quenli-demo"), two
-- servers with categories, channels, roles and messages, friendships and a few
-- direct messages.

do $$
declare
    v_alice uuid; v_bob uuid; v_carol uuid;
    v_lounge uuid; v_games uuid;
    v_text uuid; v_voice uuid; v_general uuid; v_random uuid; v_lounge_voice uuid;
    v_games_text uuid; v_games_chat uuid;
    v_mod uuid;
    v_first uuid; v_notes uuid;
    v_picture text; v_picture_at timestamptz := now() - interval '26 minutes';
begin
    insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at)
    select name || '@quenli.local', extensions.crypt('quenli-demo', extensions.gen_salt('bf', 10)),
           jsonb_build_object('username', name), now()
    from unnest(array['alice', 'bob', 'carol']) as name;

    select id into v_alice from public.users where username = 'alice';
    select id into v_bob from public.users where username = 'bob';
    select id into v_carol from public.users where username = 'carol';
    update public.users set display_name = 'Alice', headline = 'Runs the lounge' where id = v_alice;
    update public.users set display_name = 'Bob' where id = v_bob;

    insert into public.friendships (requester_id, addressee_id, status)
    values (v_alice, v_bob, 'accepted'), (v_carol, v_alice, 'pending');

    -- The lounge: two categories, three channels and a moderator role.
    insert into public.servers (name, owner_id) values ('Quenli Lounge', v_alice) returning id into v_lounge;
    insert into public.server_members (server_id, user_id, joined_at)
    values (v_lounge, v_alice, now() - interval '2 days'), (v_lounge, v_bob, now() - interval '2 days'),
           (v_lounge, v_carol, now() - interval '1 day');
    insert into public.channel_categories (server_id, name) values (v_lounge, 'Text') returning id into v_text;
    insert into public.channel_categories (server_id, name) values (v_lounge, 'Voice') returning id into v_voice;
    insert into public.channels (server_id, name, type, category_id)
    values (v_lounge, 'general', 'text', v_text) returning id into v_general;
    insert into public.channels (server_id, name, type, category_id, description)
    values (v_lounge, 'random', 'text', v_text, 'Anything goes') returning id into v_random;
    insert into public.channels (server_id, name, type, category_id)
    values (v_lounge, 'General', 'voice', v_voice) returning id into v_lounge_voice;
    insert into public.server_roles (server_id, name, color, permissions)
    values (v_lounge, 'Moderator', '#3BA55C', 933505 | 32 | 64 | 256 | 16) returning id into v_mod;
    update public.servers set
        category_order = array[v_text, v_voice],
        channel_order = array[v_general, v_random, v_lounge_voice]
    where id = v_lounge;
    insert into public.member_roles (member_id, role_id)
    select id, v_mod from public.server_members where server_id = v_lounge and user_id = v_bob;
    insert into public.server_invites (server_id, created_by, code) values (v_lounge, v_alice, 'QuenDem2');

    insert into public.messages (channel_id, user_id, content, created_at)
    values (v_general, v_alice, 'Welcome to the **Quenli Lounge**!', now() - interval '50 minutes')
    returning id into v_first;
    insert into public.messages (channel_id, user_id, content, reply_to, created_at)
    values (v_general, v_bob, 'Glad to be here.', v_first, now() - interval '45 minutes'),
           (v_general, v_carol, 'Hi all, what is everyone up to?', null, now() - interval '30 minutes'),
           (v_random, v_bob, 'Anyone up for a game later?', null, now() - interval '20 minutes');
    update public.messages set pinned_at = now() - interval '40 minutes', pinned_by = v_alice where id = v_first;
    insert into public.message_reactions (message_id, message_table, user_id, emoji)
    values (v_first, 'messages', v_bob, '👋'), (v_first, 'messages', v_carol, '👋');

    -- A run of alice's under one header, with every kind of markup, a long
    -- unbroken token that must wrap and a picture. scripts/backend copies the
    -- picture's file from backend/demo/files into the gateway's storage.
    insert into public.messages (channel_id, user_id, content, created_at)
    values (v_general, v_alice, 'Quick tour: **bold**, *italic*, `inline code` and ~~strikethrough~~.',
            now() - interval '29 minutes');
    insert into public.messages (channel_id, user_id, content, created_at)
    values (v_general, v_alice, '@bob, the meeting notes are up at https://example.org/notes',
            now() - interval '28 minutes')
    returning id into v_notes;
    insert into public.messages (channel_id, user_id, content, created_at)
    values (v_general, v_alice, 'Mirror of the old logs: archive.quenli.local/lounge/general/2024/export-'
            || '5feceb66ffc86f38d952786c6d696c79c2dbc239dd4e91b46729d73a27fb57e96b86b273ff34fce19d6b804eff5a3f57'
            || '47ada4eaa22f1d49c01e52ddb7875b4bd4735e3a265e16eee03f5971.tar.zst',
            now() - interval '27 minutes');
    -- Named as the client names uploads: <channel>/<user>/<milliseconds>-<file>.
    v_picture := v_general || '/' || v_alice || '/'
        || (extract(epoch from v_picture_at) * 1000)::bigint || '-mountains.png';
    insert into storage.objects (bucket_id, name, owner, metadata, created_at, updated_at)
    values ('messages', v_picture, v_alice,
            jsonb_build_object('mimetype', 'image/png', 'cacheControl', '3600', 'httpStatusCode', 200,
                               'lastModified', to_char(v_picture_at at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')),
            v_picture_at, v_picture_at);
    insert into public.messages (channel_id, user_id, content, attachments, created_at)
    values (v_general, v_alice, 'And a picture for the lounge:',
            jsonb_build_array(jsonb_build_object('path', 'messages/' || v_picture, 'type', 'image',
                                                 'filename', 'mountains.png')),
            v_picture_at);
    insert into public.message_reactions (message_id, message_table, user_id, emoji)
    values (v_notes, 'messages', v_bob, '👍');
    -- Emoji as people type them: joined, with a skin tone, a flag, a keycap.
    insert into public.messages (channel_id, user_id, content, created_at)
    values (v_general, v_carol, 'Family picnic on Sunday 👨‍👩‍👧‍👦 ❤️ 👍🏽 🇫🇷 1️⃣ 🏳️‍🌈',
            v_picture_at + interval '1 minute')
    returning id into v_notes;
    insert into public.message_reactions (message_id, message_table, user_id, emoji)
    values (v_notes, 'messages', v_alice, '❤️'), (v_notes, 'messages', v_bob, '👨‍👩‍👧');

    -- Game night: a smaller server of bob's.
    insert into public.servers (name, owner_id) values ('Game Night', v_bob) returning id into v_games;
    insert into public.server_members (server_id, user_id) values (v_games, v_bob), (v_games, v_carol);
    insert into public.channel_categories (server_id, name) values (v_games, 'Text') returning id into v_games_text;
    insert into public.channels (server_id, name, type, category_id)
    values (v_games, 'lobby', 'text', v_games_text) returning id into v_games_chat;
    update public.servers set category_order = array[v_games_text], channel_order = array[v_games_chat]
    where id = v_games;
    insert into public.messages (channel_id, user_id, content, created_at)
    values (v_games_chat, v_bob, 'Friday, eight o''clock?', now() - interval '10 minutes'),
           (v_games_chat, v_carol, 'Count me in.', now() - interval '5 minutes');

    insert into public.direct_messages (sender_id, recipient_id, content, created_at)
    values (v_bob, v_alice, 'Thanks for the invite!', now() - interval '15 minutes'),
           (v_alice, v_bob, 'Any time.', now() - interval '14 minutes');
end
$$;
