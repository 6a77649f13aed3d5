-- Tables whose changes reach clients live. Hosted projects have the
-- publication already; the local gateway reads this list for its capture.

do $$
declare
    t text;
begin
    if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
        create publication supabase_realtime;
    end if;
    foreach t in array array[
        'users', 'friendships', 'servers', 'server_members', 'channels', 'channel_categories',
        'channel_permission_overrides', 'messages', 'direct_messages', 'message_reactions',
        'server_extensions', 'voice_participants']
    loop
        if not exists (select 1 from pg_publication_tables
                       where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = t) then
            execute format('alter publication supabase_realtime add table public.%I', t);
        end if;
    end loop;
end
$$;
