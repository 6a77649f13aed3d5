-- Buckets and who may write and read their objects. Object names carry the
-- owner in their first folders, so the policies read them from there.

insert into storage.buckets (id, name, public) values
    ('avatars', 'avatars', true),
    ('server-icons', 'server-icons', true),
    ('messages', 'messages', false)
on conflict (id) do nothing;

-- Hosted projects also limit sizes and types per bucket.
do $$
begin
    if exists (select 1 from information_schema.columns
               where table_schema = 'storage' and table_name = 'buckets' and column_name = 'file_size_limit') then
        execute $sql$
            update storage.buckets set file_size_limit = 5242880,
                allowed_mime_types = array['image/png', 'image/jpeg', 'image/gif', 'image/webp']
            where id in ('avatars', 'server-icons');
            update storage.buckets set file_size_limit = 26214400 where id = 'messages';
        $sql$;
    end if;
end
$$;

create or replace function app.may_write_server_icon(p_name text) returns boolean
language sql stable as $$
    select storage.filename(p_name) = 'icon.jpg'
       and cardinality(storage.foldername(p_name)) = 1
       and coalesce(app.is_owner(app.try_uuid((storage.foldername(p_name))[1]))
                    or app.has_perm(app.try_uuid((storage.foldername(p_name))[1]), 'manage_server'), false)
$$;

create or replace function app.may_upload_message_file(p_name text) returns boolean
language sql stable as $$
    select cardinality(storage.foldername(p_name)) = 2
       and (storage.foldername(p_name))[2] = app.me()::text
       and case when (storage.foldername(p_name))[1] = 'dm' then true
                else coalesce(app.has_channel_perm(app.try_uuid((storage.foldername(p_name))[1]), 'send')
                              and app.has_channel_perm(app.try_uuid((storage.foldername(p_name))[1]), 'attach'),
                              false) end
$$;

-- A direct-message file is readable by its uploader, the owner of its folder,
-- and by the recipient of a message that uploader sent with it: whoever merely
-- names the path in a message of their own gains nothing.
create or replace function app.may_read_message_file(p_name text) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
    select case when (storage.foldername(p_name))[1] = 'dm' then
                (storage.foldername(p_name))[2] = app.me()::text
                or exists (select 1 from public.direct_messages d
                           where d.sender_id = app.try_uuid((storage.foldername(p_name))[2])
                             and d.recipient_id = app.me()
                             and d.attachments @> jsonb_build_array(jsonb_build_object('path', 'messages/' || p_name)))
           else coalesce(app.channel_visible(app.try_uuid((storage.foldername(p_name))[1])), false) end
$$;

create policy "public images are readable" on storage.objects for select to anon, authenticated
    using (bucket_id in ('avatars', 'server-icons'));

create policy "avatars are written by their user" on storage.objects for insert to authenticated
    with check (bucket_id = 'avatars' and (storage.foldername(name))[1] = app.me()::text);
create policy "avatars are updated by their user" on storage.objects for update to authenticated
    using (bucket_id = 'avatars' and (storage.foldername(name))[1] = app.me()::text)
    with check (bucket_id = 'avatars' and (storage.foldername(name))[1] = app.me()::text);
create policy "avatars are removed by their user" on storage.objects for delete to authenticated
    using (bucket_id = 'avatars' and (storage.foldername(name))[1] = app.me()::text);

create policy "server icons are written by managers" on storage.objects for insert to authenticated
    with check (bucket_id = 'server-icons' and app.may_write_server_icon(name));
create policy "server icons are updated by managers" on storage.objects for update to authenticated
    using (bucket_id = 'server-icons' and app.may_write_server_icon(name))
    with check (bucket_id = 'server-icons' and app.may_write_server_icon(name));
create policy "server icons are removed by managers" on storage.objects for delete to authenticated
    using (bucket_id = 'server-icons' and app.may_write_server_icon(name));

create policy "message files are uploaded by senders" on storage.objects for insert to authenticated
    with check (bucket_id = 'messages' and app.may_upload_message_file(name));
create policy "message files are read by their audience" on storage.objects for select to authenticated
    using (bucket_id = 'messages' and app.may_read_message_file(name));

grant execute on all functions in schema app to anon, authenticated, service_role;
